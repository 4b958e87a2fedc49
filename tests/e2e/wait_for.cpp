/*
 * Both waits hand the condition to the headless platform's message pump with the bound in
 * milliseconds; only WaitFor turns a timeout into a test failure.
 */
#include "e2e/wait_for.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"

namespace e2e {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  return os::headless::PumpUntil(done, static_cast<int>(bound.count()));
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound,
             const std::string& what) {
  if (PumpUntil(done, bound)) return true;
  // Not fatal: the test runs on, so the caller has to look at the result.
  ADD_FAILURE() << "waited " << bound.count() << " ms in vain for " << what;
  return false;
}

}  // namespace e2e
