# The adding-files benchmark drives two conversion pages headless with the skin's layouts and
# makes its sample PDF with cairo.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KELM_BENCH_ADD_FILES_CAIRO REQUIRED IMPORTED_TARGET cairo)
set(KELM_BENCH_LIBS_add_files kelm_app kelm_window_headless PkgConfig::KELM_BENCH_ADD_FILES_CAIRO)
