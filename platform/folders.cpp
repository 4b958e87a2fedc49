#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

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

}  // namespace

std::wstring ProgramDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return L".";
  return Utf8ToWide(exe.parent_path().string());
}

std::wstring AppDataDir() { return Utf8ToWide(EnvOr("XDG_DATA_HOME", Home() + "/.local/share")); }

std::wstring ConfigDir() { return Utf8ToWide(EnvOr("XDG_CONFIG_HOME", Home() + "/.config")); }

std::wstring RuntimeDir() {
  std::string dir = EnvOr("XDG_RUNTIME_DIR", "");
  return dir.empty() ? TempDir() : Utf8ToWide(dir);
}

std::wstring TempDir() {
  std::string base = EnvOr("TMPDIR", "/tmp");
  std::string dir = base + "/kelmoria-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Utf8ToWide(base);
  struct stat st {};
  // Someone else's folder under a shared /tmp must not be used.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return Utf8ToWide(base);
  if ((st.st_mode & 0077) != 0) chmod(dir.c_str(), 0700);
  return Utf8ToWide(dir);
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

}  // namespace os
