# The paint benchmark draws view trees through the GUI framework and the render library.
set(KELM_BENCH_LIBS_paint kelm_gui kelm_render)
