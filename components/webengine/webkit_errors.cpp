/*
 * Translates a GError's domain and code into the browser layer's error number, with kErrFailed as
 * the result for every pair not singled out.
 */
#include "components/webengine/webkit_errors.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "components/webengine/error_codes.h"

namespace webengine {

int ErrorCodeFor(GQuark domain, int code) {
  // GError codes are numbered separately in each domain, so the domain is tested before the code;
  // the same integer can mean something else under another domain.
  if (domain == WEBKIT_NETWORK_ERROR) {
    if (code == WEBKIT_NETWORK_ERROR_CANCELLED) return kErrAborted;
    if (code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) return kErrUnknownUrlScheme;
    return kErrFailed;
  }
  if (domain == WEBKIT_POLICY_ERROR) {
    if (code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) return kErrAborted;
    if (code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) return kErrUnknownUrlScheme;
    return kErrFailed;
  }
  if (domain == G_IO_ERROR) {
    switch (code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return kErrConnectionRefused;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return kErrNameNotResolved;
      case G_IO_ERROR_TIMED_OUT:
        return kErrTimedOut;
      case G_IO_ERROR_CANCELLED:
        return kErrAborted;
      default:
        return kErrFailed;
    }
  }
  // Other resolver errors, such as a temporary failure, fall through to kErrFailed.
  if (domain == G_RESOLVER_ERROR && code == G_RESOLVER_ERROR_NOT_FOUND) return kErrNameNotResolved;
  return kErrFailed;
}

}  // namespace webengine
