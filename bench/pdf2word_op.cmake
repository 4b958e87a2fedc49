# bench_pdf2word_op loads bin/libKelmPdf2Word.so at run time, as the program does.
if(TARGET KelmPdf2Word)
  set(KELM_BENCH_LIBS_pdf2word_op ${CMAKE_DL_LIBS})
  set(KELM_BENCH_DEPS_pdf2word_op KelmPdf2Word)
else()
  set(KELM_BENCH_SKIP_pdf2word_op ON)
endif()
