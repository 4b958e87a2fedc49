# The picture grid benchmark: 200 large pictures shown as thumbnails in a list body.
pkg_check_modules(KELM_BENCH_IMAGE_LIST REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
set(KELM_BENCH_LIBS_image_list kelm_gui kelm_render PkgConfig::KELM_BENCH_IMAGE_LIST)
