include(CTest)

# Leaks that libraries keep until exit by design; every test and fuzz target uses them.
set(KELM_LSAN_ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
# Reports from inside system libraries that are not built with ThreadSanitizer. Reports are
# written to <build>/sanitizer-logs/<test>.<pid>, also those of the programs a test starts (whose
# output a test does not show): `make tsan` prints them.
set(KELM_TSAN_ENV "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:second_deadlock_stack=1")
set(KELM_SANITIZER_LOGS ${CMAKE_BINARY_DIR}/sanitizer-logs)
# Runs a command on an Xvfb of its own (a free display taken by the server, no reset between
# connections): every entry that needs an X display starts through it.
set(KELM_UNDER_XVFB ${PROJECT_SOURCE_DIR}/tests/support/under_xvfb)
file(MAKE_DIRECTORY ${KELM_SANITIZER_LOGS})

# kelm_tsan_entry(<entry>): puts an entry added in the calling folder under `make tsan` (label
# tsan) with ThreadSanitizer's options, its reports going to <build>/sanitizer-logs/<entry>.<pid>.
# An entry that runs a binary labelled tsan, such as its entry under Xvfb, calls it.
function(kelm_tsan_entry entry)
  get_test_property(${entry} LABELS labels)
  if(NOT "tsan" IN_LIST labels)
    set_property(TEST ${entry} APPEND PROPERTY LABELS tsan)
  endif()
  set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT
    "${KELM_TSAN_ENV}:log_path=${KELM_SANITIZER_LOGS}/${entry}")
endfunction()

# kelm_test_labels(<target> <labels>): compiles the binary's labels into it, so that its main
# can check them whatever runs it (see tests/support/test_labels.h).
function(kelm_test_labels target labels)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT
    "#include \"support/test_labels.h\"\nextern \"C\" const char* const kelm_test_labels = \"${labels}\";\n")
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  set_property(GLOBAL APPEND PROPERTY KELM_TEST_BINARIES ${target})
  set_target_properties(${target} PROPERTIES KELM_LABELS "${labels}")
endfunction()

# kelm_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [NEEDS_DISPLAY])
# One GoogleTest binary, run by CTest as one test. Its main gives every run fresh
# XDG, TMPDIR and KELMORIA_CONFIG folders, so binaries run in parallel.
# Every test that starts threads carries the label tsan: the target kelm_tsan_tests builds just
# those (and what they need), so the ThreadSanitizer build stays small. The test main fails a
# binary that starts a thread without the label.
# NEEDS_DISPLAY: every test of the binary needs an X server; it gets no plain entry (which would
# skip them all), only the entry its caller adds under Xvfb (which calls kelm_tsan_entry when the
# binary is labelled tsan). GTK starts threads there, so such a binary is labelled tsan too.
# NOT_UNDER_TSAN <why>: a display binary that `make tsan` leaves out, for the reason given (it
# runs WebKit, whose threads ThreadSanitizer cannot follow, or it is too slow under it for
# `make test`'s time). It carries the compiled label "no_tsan", which the thread check exempts.
function(kelm_add_test name)
  cmake_parse_arguments(T "NEEDS_DISPLAY" "TIMEOUT;NOT_UNDER_TSAN" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kelm_target(${name})
  target_link_libraries(${name} PRIVATE kelm_test_main ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(compiled_labels ${T_LABELS})
  if(T_NOT_UNDER_TSAN)
    list(APPEND compiled_labels no_tsan)
  endif()
  kelm_test_labels(${name} "${compiled_labels}")
  if("tsan" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY KELM_TSAN_TESTS ${name})
  endif()
  if(T_NEEDS_DISPLAY)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "KELM_BIN_DIR=${KELM_BIN_DIR};KELM_SOURCE_DIR=${CMAKE_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;${KELM_LSAN_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if("tsan" IN_LIST T_LABELS)
    kelm_tsan_entry(${name})
  endif()
endfunction()

# The CTest entries of `dir` and the folders below it.
function(kelm_collect_tests dir out)
  get_property(found DIRECTORY ${dir} PROPERTY TESTS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kelm_collect_tests(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kelm_add_tsan_tests_target(): the target kelm_tsan_tests, over every test labelled tsan.
# Called once, after all tests are added. Every entry that runs a binary labelled tsan (such as
# its entry under Xvfb) carries the label too, so that `ctest -L tsan` runs it.
function(kelm_add_tsan_tests_target)
  get_property(tests GLOBAL PROPERTY KELM_TSAN_TESTS)
  add_custom_target(kelm_tsan_tests)
  if(tests)
    add_dependencies(kelm_tsan_tests ${tests})
  endif()
  kelm_collect_tests(${PROJECT_SOURCE_DIR} entries)
  foreach(entry ${entries})
    get_test_property(${entry} COMMAND command)
    get_test_property(${entry} LABELS labels)
    foreach(binary ${tests})
      if((command MATCHES "TARGET_FILE:${binary}>" OR command STREQUAL binary
          OR command MATCHES "^${binary};") AND NOT "tsan" IN_LIST labels)
        message(FATAL_ERROR "The entry ${entry} runs ${binary}, which is labelled tsan: "
          "give the entry the label too.")
      endif()
    endforeach()
  endforeach()
endfunction()

# kelm_add_fuzzer(<name> SOURCES ... [LIBS ...] [SECONDS n] [CORPUS dir...] [DICT file]
#                 [WRITES_SEEDS])
# A libFuzzer target, built only with clang and KELM_FUZZ, run by CTest for a bounded time
# with a fixed seed, so a failure in CI replays the same way on a developer's machine.
# CORPUS names folders of committed seed inputs; a target that makes its seeds itself (WRITES_SEEDS) is
# first run with KELM_FUZZ_WRITE_SEEDS=<folder> by a setup test, and that folder is its corpus.
function(kelm_add_fuzzer name)
  cmake_parse_arguments(F "WRITES_SEEDS" "SECONDS;DICT" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT KELM_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  # KELM_FUZZ_SECONDS caps every target's run (make test keeps the whole suite short; a long
  # campaign runs a target by hand).
  if(KELM_FUZZ_SECONDS AND F_SECONDS GREATER KELM_FUZZ_SECONDS)
    set(F_SECONDS ${KELM_FUZZ_SECONDS})
  endif()
  add_executable(${name} ${F_SOURCES})
  kelm_target(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(fuzz_env "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1;${KELM_LSAN_ENV}")
  set(seed_dirs ${F_CORPUS})
  if(F_WRITES_SEEDS)
    set(made ${CMAKE_BINARY_DIR}/fuzz/${name}-seeds)
    add_test(NAME ${name}_seeds COMMAND ${name})
    set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz TIMEOUT 120
      FIXTURES_SETUP ${name}_seeds ENVIRONMENT "KELM_FUZZ_WRITE_SEEDS=${made};${fuzz_env}")
    list(APPEND seed_dirs ${made})
  endif()
  set(corpus_args)
  if(seed_dirs)
    # New finds go to the first folder; the seed folders are only read.
    set(work ${CMAKE_BINARY_DIR}/fuzz/${name}-corpus)
    file(MAKE_DIRECTORY ${work})
    set(corpus_args ${work} ${seed_dirs})
  endif()
  set(dict_args)
  if(F_DICT)
    set(dict_args -dict=${F_DICT})
  endif()
  add_test(NAME ${name}
    COMMAND ${name} -seed=1 -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048
            ${dict_args} ${corpus_args})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300 ENVIRONMENT "${fuzz_env}")
  if(F_WRITES_SEEDS)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${name}_seeds)
  endif()
endfunction()
