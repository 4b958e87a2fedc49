// The load-error codes that browsers report (the numbers of the network stack the browser
// layer was written against): 0 is no error, negatives are failures.
#pragma once

namespace webengine {

inline constexpr int kErrFailed = -2;    // any failure without a closer code
inline constexpr int kErrAborted = -3;   // cancelled, or turned into a download
inline constexpr int kErrTimedOut = -7;  // the server did not answer in time
inline constexpr int kErrConnectionRefused = -102;
inline constexpr int kErrNameNotResolved = -105;   // host not found
inline constexpr int kErrUnknownUrlScheme = -302;  // a scheme the engine cannot show

}  // namespace webengine
