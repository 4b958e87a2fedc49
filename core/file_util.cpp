/*
 * Answers questions about paths and creates or removes what they name, turning wide paths into
 * UTF-8 for the system calls. Apart from the deletion, checks use stat and so follow symbolic
 * links. MakeDirectories builds on the path and folder checks, MakeUniqueFileName on FileExists,
 * and MakeTempFileName on the private temporary folder.
 */
#include "core/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <vector>

#include "core/path_util.h"
#include "platform/folders.h"
#include "platform/text_codec.h"

namespace {

std::string Native(const std::wstring& path) { return os::WideToUtf8(path); }

bool IsFolder(const std::wstring& path) {
  struct stat st {};
  return stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool DeleteFilePath(const std::wstring& path) {
  struct stat st {};
  const std::string native = Native(path);
  // lstat looks at the link itself, so a link to a folder can be removed and its target stays.
  if (native.empty() || lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(native.c_str()) == 0;
}

// A link whose target is missing counts as absent, because stat follows it.
bool FileExists(const std::wstring& path) {
  struct stat st {};
  return !path.empty() && stat(Native(path).c_str(), &st) == 0;
}

bool IsRegularFile(const std::wstring& path) {
  struct stat st {};
  return !path.empty() && stat(Native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t GetFileSize64(const std::wstring& path) {
  struct stat st {};
  if (path.empty() || stat(Native(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool MakeDirectories(const std::wstring& path) {
  if (path.empty() || !IsValidPath(path)) return false;
  if (IsFolder(path)) return true;
  std::wstring full = path;
  // The closing separator lets the loop reach the last folder too: "/a/b/" yields the prefixes
  // "/a" and "/a/b". The search starts at 1 to skip the root.
  AppendBackslash(full);
  std::vector<std::string> created;
  for (size_t sep = full.find(L'/', 1); sep != std::wstring::npos; sep = full.find(L'/', sep + 1)) {
    std::wstring prefix = full.substr(0, sep);
    if (IsFolder(prefix)) continue;
    std::string native = Native(prefix);
    if (mkdir(native.c_str(), 0755) != 0) {
      // Newest first, since rmdir takes only empty folders and a parent still holds its child.
      for (auto it = created.rbegin(); it != created.rend(); ++it) rmdir(it->c_str());
      return false;
    }
    created.push_back(native);
  }
  return true;
}

bool IsDriveRoot(const std::wstring& text) { return text == L"/"; }

bool IsValidPath(const std::wstring& text) {
  if (text.empty() || text[0] != L'/') return false;
  const std::wstring rest = text.substr(1);
  if (rest.find(L"//") != std::wstring::npos) return false;
  // Catches a doubled separator at the start: "//a" leaves "/a" here, which the search for "//"
  // misses.
  if (!rest.empty() && rest[0] == L'/') return false;
  for (wchar_t c : rest) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::wstring_view(L"\\?*:\"|<>").find(c) != std::wstring_view::npos) return false;
  }
  return true;
}

// Only finds a name and reserves nothing. Another process may take it before the caller does, so a
// caller that must not overwrite needs a creation or rename that refuses to replace.
std::wstring MakeUniqueFileName(const std::wstring& stem, const std::wstring& extension) {
  std::wstring name = stem + extension;
  if (!FileExists(name)) return name;
  for (int n = 1; n <= 999; ++n) {
    name = stem;
    name += L"(";
    name += std::to_wstring(n);
    name += L")";
    name += extension;
    if (!FileExists(name)) return name;
  }
  return name;
}

std::wstring GetProgramFilesX86() {
  std::wstring dir = os::ProgramFilesDir();
  AppendBackslash(dir);
  return dir;
}

std::wstring GetTempDirectory() {
  std::wstring dir = os::TempDir();
  if (dir.empty()) return dir;  // no private folder: never "/" or the working folder
  AppendBackslash(dir);
  return dir;
}

std::wstring MakeTempFileName() {
  if (GetTempDirectory().empty()) return {};
  std::string templ = Native(GetTempDirectory()) + "~kmXXXXXX.tmp";
  // The 4 is the length of ".tmp", which follows the X characters that mkostemps overwrites in
  // place. The file is created here, so the name stays taken after the close.
  int fd = mkostemps(templ.data(), 4, O_CLOEXEC);
  if (fd < 0) return {};
  close(fd);
  return os::Utf8ToWide(templ);
}
