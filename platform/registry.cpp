#include "platform/registry.h"

#include <glib.h>
#include <algorithm>
#include <cwctype>
#include <memory>
#include <mutex>

#include "platform/folders.h"
#include "platform/text_codec.h"

namespace os {
namespace {

constexpr const char* kGroup = "values";
std::recursive_mutex g_registry_mutex;

struct KeyFileDeleter {
  void operator()(GKeyFile* f) const { g_key_file_free(f); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Key path → file path; every segment is made safe ("." and ".." cannot climb out).
std::optional<std::string> KeyFilePath(RegRoot root, const std::wstring& key) {
  std::string path = WideToUtf8(ConfigDir()) + "/kelmoria/registry/" +
                     (root == RegRoot::kCurrentUser ? "HKCU" : "HKLM");
  std::wstring lower = key;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
  std::string segment;
  bool any = false;
  auto flush = [&]() -> bool {
    if (segment.empty()) return true;
    if (segment == "." || segment == "..") return false;
    path += "/" + segment;
    segment.clear();
    any = true;
    return true;
  };
  for (char c : WideToUtf8(lower)) {
    if (c == '\\' || c == '/') {
      if (!flush()) return std::nullopt;
    } else {
      segment += static_cast<unsigned char>(c) < 0x20 ? '_' : c;
    }
  }
  if (!flush() || !any) return std::nullopt;
  return path + "/.values";
}

std::string ValueName(const std::wstring& name) {
  // GKeyFile keys cannot hold "=", "[" or "]" or be empty; escape them.
  std::string out = "v_";
  gchar* escaped = g_uri_escape_string(WideToUtf8(name).c_str(), nullptr, FALSE);
  out += escaped;
  g_free(escaped);
  return out;
}

KeyFilePtr Load(const std::string& file) {
  KeyFilePtr kf(g_key_file_new());
  if (!g_key_file_load_from_file(kf.get(), file.c_str(), G_KEY_FILE_NONE, nullptr)) return nullptr;
  return kf;
}

long Save(GKeyFile* kf, const std::string& file) {
  std::string dir = file.substr(0, file.rfind('/'));
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return kRegWriteFault;
  gsize len = 0;
  gchar* data = g_key_file_to_data(kf, &len, nullptr);
  // g_file_set_contents writes a temporary file and renames it into place.
  gboolean ok = g_file_set_contents(file.c_str(), data, static_cast<gssize>(len), nullptr);
  g_free(data);
  return ok ? kRegSuccess : kRegWriteFault;
}

long Write(RegRoot root, const std::wstring& key, const std::wstring& name,
           const std::string& typed_value) {
  auto file = KeyFilePath(root, key);
  if (!file) return kRegInvalidParameter;
  std::lock_guard lock(g_registry_mutex);
  KeyFilePtr kf = Load(*file);
  if (!kf) kf.reset(g_key_file_new());
  g_key_file_set_string(kf.get(), kGroup, ValueName(name).c_str(), typed_value.c_str());
  return Save(kf.get(), *file);
}

std::optional<std::string> Read(RegRoot root, const std::wstring& key, const std::wstring& name) {
  auto file = KeyFilePath(root, key);
  if (!file) return std::nullopt;
  std::lock_guard lock(g_registry_mutex);
  KeyFilePtr kf = Load(*file);
  if (!kf) return std::nullopt;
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

std::optional<uint32_t> RegReadDword(RegRoot root, const std::wstring& key,
                                     const std::wstring& name) {
  auto v = Read(root, key, name);
  if (!v || v->rfind("dword:", 0) != 0) return std::nullopt;
  char* end = nullptr;
  unsigned long long n = g_ascii_strtoull(v->c_str() + 6, &end, 10);
  if (end == v->c_str() + 6 || *end != 0 || n > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(n);
}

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

long RegDeleteValue(RegRoot root, const std::wstring& key, const std::wstring& name) {
  if (root == RegRoot::kLocalMachine) return kRegAccessDenied;
  auto file = KeyFilePath(root, key);
  if (!file) return kRegInvalidParameter;
  std::lock_guard lock(g_registry_mutex);
  KeyFilePtr kf = Load(*file);
  if (!kf || !g_key_file_remove_key(kf.get(), kGroup, ValueName(name).c_str(), nullptr))
    return kRegNotFound;
  return Save(kf.get(), *file);
}

bool RegKeyExists(RegRoot root, const std::wstring& key) {
  auto file = KeyFilePath(root, key);
  if (!file) return false;
  std::string dir = file->substr(0, file->rfind('/'));
  return g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR);
}

long SeedMachineValue(const std::wstring& key, const std::wstring& name,
                      const std::wstring& value) {
  return Write(RegRoot::kLocalMachine, key, name, "sz:" + WideToUtf8(value));
}

long SeedMachineDword(const std::wstring& key, const std::wstring& name, uint32_t value) {
  return Write(RegRoot::kLocalMachine, key, name, "dword:" + std::to_string(value));
}

}  // namespace os
