tz_add_benchmark(tz_estimator_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/estimators/EstimatorBench.cpp
    LIBS tz_engine_core)
