# Paint cost of the phosphor plot and of its blur.
tz_add_benchmark(tz_plot_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/plot/PlotBench.cpp
    LIBS TessalineZevev)
