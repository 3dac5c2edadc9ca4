# The editor's timer tick, its whole paint and its construction.
tz_add_benchmark(tz_editor_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor/EditorBench.cpp
    LIBS tz_plugin_code)
target_include_directories(tz_editor_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/editor)
