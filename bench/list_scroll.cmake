# The virtual list benchmark lays out and paints a 100,000-row list through the GUI framework.
set(KELM_BENCH_LIBS_list_scroll kelm_gui kelm_render)
