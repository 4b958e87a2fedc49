/*
 * Answers dialog requests through the window backend; when there is none or it returns false, the
 * request is recorded and a stored answer is returned. The stored answer must be set before the
 * dialog call that is to use it, and it stays in place for later calls. Showing a file in its
 * folder takes another path: the file manager over D-Bus first, then the default handler for the
 * folder.
 */
#include "platform/dialogs.h"

#include <gio/gio.h>

#include <filesystem>
#include <mutex>

#include "platform/process.h"
#include "platform/text_codec.h"
#include "platform/window_backend.h"

namespace os {
namespace {

struct HeadlessState {
  std::mutex lock;
  std::vector<std::wstring> answer;
  DialogRequest last;
};

HeadlessState& H() {
  static auto* state = new HeadlessState();  // never freed: used until exit
  return *state;
}

// The file manager's ShowItems on the session bus; false when no file manager answers.
bool ShowItemsOverDbus(const std::string& uri) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  const gchar* uris[] = {uri.c_str(), nullptr};
  GError* error = nullptr;
  // The format takes the null-terminated array as a string list, then one string, here an empty
  // startup ID. The flag keeps the bus from launching a file manager, and the call blocks for at
  // most 3000 ms.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 3000, nullptr, &error);
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);
  g_object_unref(bus);
  // The reply is already released; its pointer is just compared with null, not followed.
  return reply != nullptr;
}

}  // namespace

std::vector<std::wstring> ShowOpenFileDialog(HWND owner, const std::wstring& title,
                                             const std::vector<FileFilter>& filters,
                                             bool multi_select) {
  std::vector<std::wstring> paths;
  if (auto* backend = GetWindowBackend()) {
    // True from the backend settles the call, even when the list is empty.
    if (backend->OpenFileDialog(owner, title, filters, multi_select, &paths)) return paths;
  }
  std::lock_guard lock(H().lock);
  H().last = {DialogRequest::kOpenFile, title, filters, multi_select};
  paths = H().answer;
  // With three stored paths and a single choice, only the first is returned.
  if (!multi_select && paths.size() > 1) paths.resize(1);
  return paths;
}

std::wstring BrowseForFolder(HWND owner, const std::wstring& title) {
  std::wstring folder;
  if (auto* backend = GetWindowBackend()) {
    if (backend->FolderDialog(owner, title, &folder)) return folder;
  }
  std::lock_guard lock(H().lock);
  H().last = {DialogRequest::kFolder, title, {}, false};
  return H().answer.empty() ? std::wstring() : H().answer.front();
}

std::wstring ShowSaveFileDialog(HWND owner, const std::wstring& title,
                                const std::wstring& proposed) {
  std::wstring path = proposed;
  if (auto* backend = GetWindowBackend()) {
    if (backend->SaveFileDialog(owner, title, &path)) return path;
  }
  std::lock_guard lock(H().lock);
  H().last = {DialogRequest::kSaveFile, title, {}, false, proposed};
  // Without a stored answer the result is empty, not the proposed name.
  return H().answer.empty() ? std::wstring() : H().answer.front();
}

bool OpenFolderAndSelect(const std::wstring& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::path p(WideToUtf8(path));
  // If "/docs/x.pdf" is gone, "/docs" becomes the item to show; the search climbs one level and no
  // further.
  if (!std::filesystem::exists(p, ec)) p = p.parent_path();
  if (p.empty() || !std::filesystem::exists(p, ec)) return false;
  // The conversion to a URI accepts absolute paths only.
  gchar* uri = g_filename_to_uri(std::filesystem::absolute(p, ec).c_str(), nullptr, nullptr);
  if (!uri) return false;
  const std::string file_uri = uri;
  g_free(uri);
  if (ShowItemsOverDbus(file_uri)) return true;
  const auto folder = std::filesystem::is_directory(p, ec) ? p : p.parent_path();
  return OpenPathWithDefaultHandler(folder.string());
}

void SetHeadlessDialogAnswer(const std::vector<std::wstring>& paths) {
  std::lock_guard lock(H().lock);
  H().answer = paths;
}

DialogRequest LastHeadlessDialog() {
  std::lock_guard lock(H().lock);
  return H().last;
}

}  // namespace os
