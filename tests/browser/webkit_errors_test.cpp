// WebKit's load errors map to the browser layer's codes through one table.
#include "components/webengine/webkit_errors.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "components/webengine/error_codes.h"

namespace {

// Runs ErrorCodeFor over a table of domain and code pairs and compares each answer with the
// expected browser code. Both halves of the pair matter, because GLib numbers the codes of each
// domain separately: G_RESOLVER_ERROR_NOT_FOUND and G_IO_ERROR_FAILED are both 0, yet one must
// give kErrNameNotResolved and the other kErrFailed.
TEST(WebKitErrorsTest, EachKnownErrorHasItsCodeAndTheRestFail) {
  struct Case {
    GQuark domain;
    int code;
    int expected;
  };
  // The domain macros are function calls that return a quark at run time, so the table can be
  // const but not constexpr.
  const Case cases[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, webengine::kErrAborted},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
       webengine::kErrAborted},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, webengine::kErrUnknownUrlScheme},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL,
       webengine::kErrUnknownUrlScheme},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, webengine::kErrConnectionRefused},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, webengine::kErrNameNotResolved},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, webengine::kErrNameNotResolved},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, webengine::kErrTimedOut},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, webengine::kErrAborted},
      {G_IO_ERROR, G_IO_ERROR_FAILED, webengine::kErrFailed},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, webengine::kErrFailed},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, webengine::kErrFailed},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, webengine::kErrFailed},
      {g_quark_from_static_string("other-domain"), 39, webengine::kErrFailed},
  };
  for (const auto& c : cases) {
    // Quark numbers can differ between runs, so a failure prints the domain's name.
    EXPECT_EQ(webengine::ErrorCodeFor(c.domain, c.code), c.expected)
        << g_quark_to_string(c.domain) << " " << c.code;
  }
}

}  // namespace
