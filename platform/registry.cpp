/*
 * Keeps registry-style values on disk, with a folder for each key and a GKeyFile in it for the
 * values set on that key. The public calls split the key into folder names, walk down to the
 * folder by descriptor, then load the file and look up or change an entry. A change rewrites the
 * whole file through a temporary one, so a reader meets the old content or the new. Text and
 * numbers share one string form whose type prefix the typed readers check.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/folders.h"
#include "platform/private_folder.h"
#include "platform/text_codec.h"
#include "platform/unreadable_store.h"

namespace os {
namespace {

using internal::UniqueFd;

constexpr const char* kGroup = "values";
constexpr const char* kValuesFile = ".values";
// Load refuses a file above this size, 1048576 bytes, before it allocates a buffer for it.
constexpr off_t kMaxKeyFileSize = 1 << 20;
// Held from opening the folder until the load or save is done. A write loads, changes and saves a
// whole file, so two threads without the lock could drop each other's value; they would also share
// one temporary name, which varies only by process id.
std::recursive_mutex g_registry_mutex;

struct KeyFileDeleter {
  void operator()(GKeyFile* f) const { g_key_file_free(f); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Key path → folder names under the root's store; every segment is made safe ("." and ".."
// cannot climb out).
std::optional<std::vector<std::string>> KeySegments(const std::wstring& key) {
  // Empty parts are dropped, so L"Software\\Kelmoria/" gives "software" and "kelmoria", while L""
  // or L"\\" leaves no part and gives nullopt. Lower-casing comes before the UTF-8 encoding
  // because towlower works on wide characters.
  std::wstring lower = key;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
  std::vector<std::string> segments;
  std::string segment;
  auto flush = [&]() -> bool {
    if (segment.empty()) return true;
    if (segment == "." || segment == "..") return false;
    segments.push_back(segment);
    segment.clear();
    return true;
  };
  for (char c : WideToUtf8(lower)) {
    if (c == '\\' || c == '/') {
      if (!flush()) return std::nullopt;
    } else {
      segment += static_cast<unsigned char>(c) < 0x20 ? '_' : c;
    }
  }
  if (!flush() || segments.empty()) return std::nullopt;
  return segments;
}

// The machine-wide store: installed by an administrator, never written by the programs.
std::string MachineStore() {
  const char* dir = std::getenv("KELMORIA_MACHINE_REGISTRY");
  // A relative setting is ignored, since it would name another store in each working folder.
  return dir && dir[0] == '/' ? dir : "/etc/kelmoria/registry";
}

// Opens (with `create`, makes) the folder of a key. The user's keys live in folders of the
// user's own, tightened to 0700; no link is followed inside either store.
UniqueFd OpenKeyFolder(RegRoot root, const std::vector<std::string>& segments, bool create) {
  std::vector<std::string> path;
  UniqueFd dir;
  if (root == RegRoot::kCurrentUser) {
    const std::string config = WideToUtf8(ConfigDir());
    if (create) g_mkdir_with_parents(config.c_str(), 0700);
    dir.reset(open(config.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    path = {"kelmoria", "registry", "HKCU"};
  } else {
    const std::string store = MachineStore();
    if (create) g_mkdir_with_parents(store.c_str(), 0755);
    dir.reset(open(store.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    path = {"HKLM"};
  }
  path.insert(path.end(), segments.begin(), segments.end());
  for (const std::string& name : path) {
    // A level that failed to open ends the walk, so nothing is made or opened below it.
    if (!dir.valid()) return {};
    if (root == RegRoot::kCurrentUser && create) {
      dir = internal::OpenOwnSubfolder(dir.get(), name);
      continue;
    }
    if (create) mkdirat(dir.get(), name.c_str(), 0755);
    // openat runs before reset takes the new descriptor, so the parent is still open for the
    // lookup. A mkdirat that fails because the folder exists does no harm, as this open decides.
    dir.reset(openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return dir;
}

// A key file is a regular file; the user's is the user's own, the machine's writable by
// nobody but its owner (root or, in tests, the user).
UniqueFd OpenKeyFileForReading(RegRoot root, int dir) {
  if (root == RegRoot::kCurrentUser) return internal::OpenOwnFile(dir, kValuesFile, O_RDONLY, 0);
  UniqueFd fd(openat(dir, kValuesFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  // The checks run on the open descriptor, so they hold for the very file that is read. O_NONBLOCK
  // keeps the open from hanging on a FIFO, which S_ISREG then refuses. Mode 0644 passes and 0664
  // fails.
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_uid != 0 && st.st_uid != getuid()) || (st.st_mode & 0022) != 0) {
    return {};
  }
  return fd;
}

// The prefix keeps the default value's name from being empty, and "a=b" becomes "v_a%3Db".
// Reading, writing and deleting must all build the name here to find the same entry.
std::string ValueName(const std::wstring& name) {
  // GKeyFile keys cannot hold "=", "[" or "]" or be empty; escape them.
  std::string out = "v_";
  gchar* escaped = g_uri_escape_string(WideToUtf8(name).c_str(), nullptr, FALSE);
  out += escaped;
  g_free(escaped);
  return out;
}

// Null stands for a missing folder or file, a refused one, one over the size limit and one that
// does not parse; callers cannot tell these apart.
KeyFilePtr Load(RegRoot root, int dir) {
  if (dir < 0) return nullptr;
  UniqueFd fd = OpenKeyFileForReading(root, dir);
  struct stat st {};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || st.st_size > kMaxKeyFileSize) return nullptr;
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  const ssize_t n = pread(fd.get(), text.data(), text.size(), 0);
  if (n < 0) return nullptr;
  // pread may give fewer bytes than fstat reported, so the text is cut to what was read and no
  // padding zeros reach the parser.
  text.resize(static_cast<std::size_t>(n));
  KeyFilePtr kf(g_key_file_new());
  if (!g_key_file_load_from_data(kf.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
    return nullptr;
  }
  return kf;
}

// The key file to change: a new one when there is none, and when the one there cannot be
// read, after that one was set aside (so the values it may still hold are not lost). Null
// when it can neither be read nor moved.
KeyFilePtr LoadForWriting(RegRoot root, int dir) {
  if (KeyFilePtr kf = Load(root, dir)) return kf;
  struct stat st {};
  if (fstatat(dir, kValuesFile, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      !SetAsideUnreadable(dir, kValuesFile)) {
    return nullptr;
  }
  return KeyFilePtr(g_key_file_new());
}

// Writes a private temporary file beside the key file and renames it into place.
long Save(RegRoot root, GKeyFile* kf, int dir) {
  if (dir < 0) return kRegWriteFault;
  gsize len = 0;
  gchar* data = g_key_file_to_data(kf, &len, nullptr);
  const std::string text(data, len);
  g_free(data);
  const std::string tmp = std::string(kValuesFile) + "." + std::to_string(getpid()) + ".tmp";
  // A leftover from an earlier process with the same id would make the O_EXCL open fail.
  unlinkat(dir, tmp.c_str(), 0);
  const mode_t mode = root == RegRoot::kCurrentUser ? 0600 : 0644;
  UniqueFd fd = internal::OpenOwnFile(dir, tmp, O_WRONLY | O_CREAT | O_EXCL, mode);
  // A short write counts as a failure too. fchmod restores bits the umask took away, and fsync
  // comes before the rename so that a crash does not leave the final name on incomplete data.
  const bool written =
      fd.valid() && fchmod(fd.get(), mode) == 0 &&
      write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
      fsync(fd.get()) == 0;
  if (!written || renameat(dir, tmp.c_str(), dir, kValuesFile) != 0) {
    unlinkat(dir, tmp.c_str(), 0);
    return kRegWriteFault;
  }
  return kRegSuccess;
}

// Creates missing key folders on the way. The other values in the file are loaded and saved back
// along with the changed one.
long Write(RegRoot root, const std::wstring& key, const std::wstring& name,
           const std::string& typed_value) {
  auto segments = KeySegments(key);
  if (!segments) return kRegInvalidParameter;
  std::lock_guard lock(g_registry_mutex);
  UniqueFd dir = OpenKeyFolder(root, *segments, true);
  if (!dir.valid()) return kRegWriteFault;
  KeyFilePtr kf = LoadForWriting(root, dir.get());
  if (!kf) return kRegWriteFault;
  g_key_file_set_string(kf.get(), kGroup, ValueName(name).c_str(), typed_value.c_str());
  return Save(root, kf.get(), dir.get());
}

// Opens without creating, so a lookup leaves no folders behind.
std::optional<std::string> Read(RegRoot root, const std::wstring& key, const std::wstring& name) {
  auto segments = KeySegments(key);
  if (!segments) return std::nullopt;
  std::lock_guard lock(g_registry_mutex);
  UniqueFd dir = OpenKeyFolder(root, *segments, false);
  KeyFilePtr kf = Load(root, dir.get());
  if (!kf) return std::nullopt;
  // GLib returns an allocated string with its escapes undone; it is copied and then freed here.
  gchar* v = g_key_file_get_string(kf.get(), kGroup, ValueName(name).c_str(), nullptr);
  if (!v) return std::nullopt;
  std::string out = v;
  g_free(v);
  return out;
}

}  // namespace

// Stored values carry their type: "sz:<text>" or "dword:<decimal>".
std::optional<std::wstring> RegReadString(RegRoot root, const std::wstring& key,
                                          const std::wstring& name) {
  auto v = Read(root, key, name);
  if (!v || v->rfind("sz:", 0) != 0) return std::nullopt;
  return Utf8ToWide(v->substr(3));
}

// A value of the other type gives nullopt and is not converted. "dword:" without digits,
// "dword:12x" and "dword:4294967296" are refused too; 4294967295 is the largest number accepted.
std::optional<uint32_t> RegReadDword(RegRoot root, const std::wstring& key,
                                     const std::wstring& name) {
  auto v = Read(root, key, name);
  if (!v || v->rfind("dword:", 0) != 0) return std::nullopt;
  char* end = nullptr;
  unsigned long long n = g_ascii_strtoull(v->c_str() + 6, &end, 10);
  if (end == v->c_str() + 6 || *end != 0 || n > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(n);
}

// The machine root is refused before the key is looked at, so a malformed key there still gives
// kRegAccessDenied.
long RegWriteString(RegRoot root, const std::wstring& key, const std::wstring& name,
                    const std::wstring& value) {
  if (root == RegRoot::kLocalMachine) return kRegAccessDenied;
  return Write(root, key, name, "sz:" + WideToUtf8(value));
}

long RegWriteDword(RegRoot root, const std::wstring& key, const std::wstring& name,
                   uint32_t value) {
  if (root == RegRoot::kLocalMachine) return kRegAccessDenied;
  return Write(root, key, name, "dword:" + std::to_string(value));
}

// A missing key, an unreadable file and an absent value all give kRegNotFound. Removing the last
// value leaves the folder in place, so RegKeyExists stays true.
long RegDeleteValue(RegRoot root, const std::wstring& key, const std::wstring& name) {
  if (root == RegRoot::kLocalMachine) return kRegAccessDenied;
  auto segments = KeySegments(key);
  if (!segments) return kRegInvalidParameter;
  std::lock_guard lock(g_registry_mutex);
  UniqueFd dir = OpenKeyFolder(root, *segments, false);
  KeyFilePtr kf = Load(root, dir.get());
  if (!kf || !g_key_file_remove_key(kf.get(), kGroup, ValueName(name).c_str(), nullptr))
    return kRegNotFound;
  return Save(root, kf.get(), dir.get());
}

// The folder alone decides, with or without values in it, so writing to L"a\\b" makes L"a" exist
// as well.
bool RegKeyExists(RegRoot root, const std::wstring& key) {
  auto segments = KeySegments(key);
  return segments && OpenKeyFolder(root, *segments, false).valid();
}

// Calls Write directly and so skips the refusal in RegWriteString; the store's file permissions
// decide whether it succeeds.
long SeedMachineValue(const std::wstring& key, const std::wstring& name,
                      const std::wstring& value) {
  return Write(RegRoot::kLocalMachine, key, name, "sz:" + WideToUtf8(value));
}

long SeedMachineDword(const std::wstring& key, const std::wstring& name, uint32_t value) {
  return Write(RegRoot::kLocalMachine, key, name, "dword:" + std::to_string(value));
}

}  // namespace os
