# bench_task_session: the conversion engine and the local library, with the tests' sample maker.
if(TARGET kelm_pdf_samples)
  set(KELM_BENCH_LIBS_task_session kelm_engine kelm_pdf_samples)
else()
  set(KELM_BENCH_SKIP_task_session ON)
endif()
