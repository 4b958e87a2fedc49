// The transfer options every libcurl request of the program shares: http and https only
// (redirects too, and never from https down to http), verified TLS against the configured CA
// bundle, connect and stall time-outs, a total deadline, a cap on answers held in memory, and
// the loopback debugging proxy when it is on.
#pragma once

#include <cstdint>
#include <string>

namespace utils {

// How a transfer keeps its answer: text held in memory (capped, with the request deadline),
// or a file streamed to disk (with the longer transfer deadline, no cap).
enum class CurlAnswer { kText, kFile };

// `easy_handle` is a CURL* about to fetch `url`.
void ApplyCurlTransferSettings(void* easy_handle, const std::string& url, CurlAnswer answer);

// The most bytes an answer held in memory may have ([http] max_answer_bytes).
int64_t MaxTextAnswerBytes();

// Whether a redirect from `from` to `to` (absolute addresses) may be followed: only to http
// or https, never from https to anything else, and, for a request that carries a body
// (which a redirect may send again), only within the origin (scheme, host and port).
bool IsRedirectAllowed(const std::string& from, const std::string& to, bool carries_body);

}  // namespace utils
