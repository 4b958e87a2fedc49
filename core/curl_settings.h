// The transfer options every libcurl request of the program shares: http and https only
// (redirects too), verified TLS against the configured CA bundle, connect and stall
// time-outs, and the loopback debugging proxy when it is on.
#pragma once

namespace utils {

// `easy_handle` is a CURL*.
void ApplyCurlTransferSettings(void* easy_handle);

}  // namespace utils
