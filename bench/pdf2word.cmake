# The PDF-to-Word benchmark makes its sample PDFs with the tests' helper.
if(TARGET kelm_test_samplepdf)
  set(KELM_BENCH_LIBS_pdf2word kelm_pdf2word kelm_test_samplepdf)
else()
  set(KELM_BENCH_SKIP_pdf2word ON)
endif()
