# The plain GTK 3 window that bench_window measures Kelmoria against: GTK alone.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KELM_BENCH_PLAIN_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
set(KELM_BENCH_LIBS_plain_gtk_window PkgConfig::KELM_BENCH_PLAIN_GTK)
