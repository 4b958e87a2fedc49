if(KELM_SANITIZE AND KELM_TSAN)
  message(FATAL_ERROR "KELM_SANITIZE and KELM_TSAN exclude each other")
endif()
if(KELM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KELM_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# A fuzz build puts coverage counters (and comparison hooks) into every library of ours, not
# only into the fuzz targets' own files: the fuzzers steer by the code under test.
if(KELM_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
