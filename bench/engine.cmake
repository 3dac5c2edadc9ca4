tz_add_benchmark(tz_bench_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/ProcessBlockBench.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/engine/CaptureRingBench.cpp
                 LIBS tz_plugin_code)
