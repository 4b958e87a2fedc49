#include "platform/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "platform/private_folder.h"
#include "platform/text_codec.h"

namespace os {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Home() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

std::string EnvOr(const char* name, const std::string& fallback) {
  std::string v = Env(name);
  // XDG folders must be absolute; a relative value is ignored.
  return (!v.empty() && v[0] == '/') ? v : fallback;
}

std::string CachePath() { return EnvOr("XDG_CACHE_HOME", Home() + "/.cache"); }

// <CacheDir>/kelmoria/<leaf>: under the user's own home, where every instance of the user
// finds it. The cache folder is the user's; our two levels are made without following links.
std::string OwnCacheFolder(const char* leaf) {
  const std::string base = CachePath();
  std::error_code ec;
  if (!std::filesystem::is_directory(base, ec)) {
    std::filesystem::create_directories(base, ec);
    chmod(base.c_str(), 0700);
  }
  struct stat st {};
  if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 0022) != 0) {
    return {};
  }
  internal::UniqueFd root(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  internal::UniqueFd app = internal::OpenOwnSubfolder(root.get(), "kelmoria");
  internal::UniqueFd dir = internal::OpenOwnSubfolder(app.get(), leaf);
  return dir.valid() ? base + "/kelmoria/" + leaf : std::string();
}

}  // namespace

std::wstring ProgramDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return L".";
  return Utf8ToWide(exe.parent_path().string());
}

std::wstring AppDataDir() { return Utf8ToWide(EnvOr("XDG_DATA_HOME", Home() + "/.local/share")); }

std::wstring ConfigDir() { return Utf8ToWide(EnvOr("XDG_CONFIG_HOME", Home() + "/.config")); }

std::wstring CacheDir() { return Utf8ToWide(CachePath()); }

std::wstring RuntimeDir() {
  const std::string xdg = EnvOr("XDG_RUNTIME_DIR", "");
  // The session's runtime folder is used only as it should be: ours and 0700, not a link.
  if (!xdg.empty() && internal::OpenOwnFolder(xdg, false).valid()) return Utf8ToWide(xdg);
  return Utf8ToWide(OwnCacheFolder("run"));
}

std::wstring TempDir() {
  const std::string base = EnvOr("TMPDIR", "/tmp");
  const std::string name = "kelmoria-" + std::to_string(getuid());
  internal::UniqueFd parent(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Under a shared /tmp the name may have been taken by another user or planted as a link;
  // then the files go to the user's own cache, never to the shared folder itself.
  if (internal::OpenOwnSubfolder(parent.get(), name).valid()) return Utf8ToWide(base + "/" + name);
  return Utf8ToWide(OwnCacheFolder("tmp"));
}

std::wstring PrivateFolderError() {
  return L"No private folder for the program's runtime files: $XDG_RUNTIME_DIR is unset or "
         L"not a 0700 folder of this user, and " +
         Utf8ToWide(CachePath()) + L"/kelmoria could not be made one.";
}

std::wstring ProgramFilesDir() { return Utf8ToWide(Home() + "/.local/opt"); }

std::wstring HomeDir() { return Utf8ToWide(Home()); }

bool CreateDirectories(const std::wstring& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::path p(WideToUtf8(path));
  std::filesystem::create_directories(p, ec);
  return std::filesystem::is_directory(p, ec);
}

bool CreatePrivateFolders(const std::wstring& path, const std::vector<std::wstring>& subfolders) {
  std::filesystem::path folder = std::filesystem::path(WideToUtf8(path)).lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();  // a trailing separator
  if (!folder.is_absolute() || folder == folder.root_path()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  const internal::UniqueFd parent(
      open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return false;
  const internal::UniqueFd own = internal::OpenOwnSubfolder(parent.get(), folder.filename());
  if (!own.valid()) return false;
  bool all = true;
  for (const std::wstring& sub : subfolders) {
    all = internal::OpenOwnSubfolder(own.get(), WideToUtf8(sub)).valid() && all;
  }
  return all;
}

}  // namespace os
