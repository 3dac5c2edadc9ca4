tz_add_benchmark(tz_estimators_alt_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/estimators_alt/EstimatorsAltBenchmark.cpp
    LIBS tz_engine_core)
