// The name under which a download is stored, made safe to join to the chosen folder.
#pragma once

#include <string>

namespace utils {

// The name a download gets when the answer names nothing usable.
inline constexpr wchar_t kDefaultDownloadName[] = L"download";

// Keeps only the last segment of `name` (after any "/" or "\"), drops control characters
// and surrounding blanks, refuses "." and ".." (any run of dots), and cuts overlong names;
// what remains can never point outside the folder it is joined to. Empty afterwards: the
// default name.
std::wstring SafeDownloadFileName(const std::wstring& name);

}  // namespace utils
