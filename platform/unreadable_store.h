// A store that cannot be read (a list, a registry key file, a settings file) is not replaced
// by the next write, which would drop whatever it still held: it is kept beside under a name
// that says so, for the user or support to look at. The program writes no log; the file
// left beside is the trace.
#pragma once

#include <string>

namespace os {

// The suffix of a store set aside: "completed.xml.unreadable", then "-2", "-3"... when
// an earlier one is still there.
inline constexpr const char* kUnreadableSuffix = ".unreadable";

// Renames the file `name` of the folder `dir_fd` (AT_FDCWD for a path) to a free name with
// the suffix, never replacing anything; true when it moved.
bool SetAsideUnreadable(int dir_fd, const std::string& name);

}  // namespace os
