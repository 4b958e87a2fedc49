// The CTest labels of a test binary, compiled into it by kelm_add_test (cmake/KelmTesting.cmake)
// as a ';'-separated list, so that its main can check them however the binary is run.
#pragma once

extern "C" const char* const kelm_test_labels;
