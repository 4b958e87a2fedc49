include(CTest)

# Leaks that libraries keep until exit by design; every test and fuzz target uses them.
set(KELM_LSAN_ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")

# kelm_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest binary, run by CTest as one test. Its main gives every run fresh
# XDG, TMPDIR and KELMORIA_CONFIG folders, so binaries run in parallel.
function(kelm_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kelm_target(${name})
  target_link_libraries(${name} PRIVATE kelm_test_main ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "KELM_BIN_DIR=${KELM_BIN_DIR};KELM_SOURCE_DIR=${CMAKE_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;${KELM_LSAN_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# kelm_add_fuzzer(<name> SOURCES ... [LIBS ...] [SECONDS n] [CORPUS dir])
# A libFuzzer target, built only with clang and KELM_FUZZ, run by CTest for a bounded time
# with a fixed seed, so a failure in CI replays the same way on a developer's machine.
function(kelm_add_fuzzer name)
  cmake_parse_arguments(F "" "SECONDS;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT KELM_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  add_executable(${name} ${F_SOURCES})
  kelm_target(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(corpus_args)
  if(F_CORPUS)
    set(work ${CMAKE_BINARY_DIR}/fuzz/${name}-corpus)
    file(MAKE_DIRECTORY ${work})
    set(corpus_args ${work} ${F_CORPUS})
  endif()
  add_test(NAME ${name}
    COMMAND ${name} -seed=1 -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048
            ${corpus_args})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1;${KELM_LSAN_ENV}")
endfunction()
