# The window benchmark starts programs and reads /proc: no library of ours.
set(KELM_BENCH_LIBS_window)
