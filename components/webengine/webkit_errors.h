// How WebKit's load errors become the browser layer's codes (error_codes.h).
#pragma once

#include <glib.h>

namespace webengine {

// The table, in one place:
//   WebKit network error "cancelled" (302)             -> -3   aborted
//   WebKit policy error "interrupted by policy" (102)  -> -3   (the response became a download)
//   WebKit policy error "cannot show URI" (101),
//   WebKit network error "unknown protocol" (301)      -> -302 unknown URL scheme
//   GIO "connection refused"                           -> -102
//   GIO "host not found" / resolver "not found"        -> -105
//   GIO "timed out"                                    -> -7
//   anything else                                      -> -2   failed
int ErrorCodeFor(GQuark domain, int code);

}  // namespace webengine
