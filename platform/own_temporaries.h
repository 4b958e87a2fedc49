// The hidden temporary files our programs write beside a file before renaming them over it
// (settings, lists, conversion results, downloads). Each name starts with one of our
// prefixes followed by the writer's tag, "<pid>-<process start time>-", so that a temporary
// left behind by a process that was killed can be told from one still being written.
#pragma once

#include <string>

namespace os {

// The prefixes of our temporaries, each followed by an owner tag in the name.
inline constexpr const char* kAtomicWriteTempPrefix = ".~kmw-";
inline constexpr const char* kDownloadTempPrefix = ".~kmr-";
inline constexpr const char* kWordTempPrefix = ".kelm-p2w-";
inline constexpr const char* kPdfTempPrefix = ".kelm-pdf-";

// "<pid>-<start time>": the owner tag of this process (a forked child gets its own).
std::string TemporaryOwnerTag();

// Removes, from `folder` (a path, with or without a trailing separator; empty for the
// current folder), every temporary of ours whose writer has ended: a regular file of this
// user whose name is one of the prefixes above followed by an owner tag that no running
// process carries. Anything else, links and folders of such names too, stays.
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace os
