# bench_pdfcore: the PDF tools library against the qpdf and mutool command lines.
if(NOT TARGET kelm_pdf_samples)
  # The sample maker lives with the tests; build it here when the tests are not configured.
  pkg_check_modules(KELM_BENCH_CAIRO REQUIRED IMPORTED_TARGET cairo-pdf)
  pkg_check_modules(KELM_BENCH_QPDF REQUIRED IMPORTED_TARGET libqpdf)
  pkg_check_modules(KELM_BENCH_FC REQUIRED IMPORTED_TARGET fontconfig)
  add_library(kelm_pdf_samples STATIC ${PROJECT_SOURCE_DIR}/tests/localconvert/pdf_samples.cpp)
  target_include_directories(kelm_pdf_samples PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(kelm_pdf_samples PRIVATE POINTERHOLDER_TRANSITION=4)
  target_link_libraries(kelm_pdf_samples PRIVATE PkgConfig::KELM_BENCH_CAIRO
    PkgConfig::KELM_BENCH_QPDF PkgConfig::KELM_BENCH_FC)
  set_target_properties(kelm_pdf_samples PROPERTIES CXX_STANDARD 17)
endif()
set(KELM_BENCH_LIBS_pdfcore kelm_pdf_samples)
