/*
 * Handles the engine's browser events for one view, keeping the first browser created as the main
 * one and the later ones as popups. Creation and closing events maintain that split and a
 * process-wide count, and the other handlers consult it to decide whether an event concerns the
 * view. Loads, links and downloads each pass through small static helpers that build the error
 * page, the request headers or the target path. The last finished download path is written and
 * read under the same lock that guards the arrival of browsers.
 */
#include "browser/browser_client.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "components/webengine/error_codes.h"
#include "core/download_name.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "platform/window.h"

std::atomic<int> CBrowserClient::browser_count_{0};

namespace {

constexpr char kSpotifyScheme[] = "spotify:";

// One opener is shared by the whole process and built on first use. While it is empty,
// OnProtocolExecution falls back to the desktop's handler.
std::function<void(const std::string&)>& ExternalOpener() {
  static std::function<void(const std::string&)> opener;
  return opener;
}

// Makes one pass over the input, so the ampersands it writes are not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Bytes of multi-byte UTF-8 characters match no case and are copied
// unchanged.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string DocumentsFolder() {
  // GLib returns null when the user has no such directory configured. The string it returns
  // belongs to GLib, and the conversion to std::string copies it.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) return dir;
  const std::wstring home = os::HomeDir();
  if (home.empty()) return {};
  return os::WideToUtf8(home) + "/Documents";
}

}  // namespace

std::string CBrowserClient::GetLastDownloadPath() const {
  std::lock_guard lock(lock_);
  return last_download_path_;
}

void CBrowserClient::SetExternalOpener(std::function<void(const std::string&)> opener) {
  ExternalOpener() = std::move(opener);
}

std::string CBrowserClient::ErrorPage(const std::string& failed_url, const std::string& error_text,
                                      int error_code) {
  // The page is shown under the failed address: unescaped, a crafted address would run
  // script with that address's rights.
  return "<html><body bgcolor=\"white\"><h2>Failed to load URL " + EscapeHtml(failed_url) +
         " with error " + EscapeHtml(error_text) + " (" + std::to_string(error_code) +
         ").</h2></body></html>";
}

std::vector<std::pair<std::string, std::string>> CBrowserClient::RequestHeaders() {
  // Collects the headers by running a temporary client through OnBeforeResourceLoad, so this list
  // and the per-request path cannot drift apart. The temporary client has no owner or browsers and
  // leaves the browser count alone.
  webengine::HeaderMap map;
  CBrowserClient().OnBeforeResourceLoad(&map);
  return {map.begin(), map.end()};
}

std::string CBrowserClient::DownloadPath(const std::string& suggested_name) {
  const std::string folder = DocumentsFolder();
  // The folder is created here if needed. When that fails the result is empty, so callers must
  // expect an empty path as well as a full one.
  if (folder.empty() || !os::CreateDirectories(os::Utf8ToWide(folder))) return {};
  // A suggested name comes from the server: only its plain file name joins the folder.
  const std::wstring name = utils::SafeDownloadFileName(os::Utf8ToWide(suggested_name));
  return folder + "/" + os::WideToUtf8(name);
}

bool CBrowserClient::OnBeforePopup(webengine::Browser&, const std::string&) { return true; }

void CBrowserClient::OnAfterCreated(const std::shared_ptr<webengine::Browser>& browser) {
  {
    std::lock_guard lock(lock_);
    // The test is for an empty slot, not for the first browser ever: once the main browser has
    // closed, the next one created becomes main, even if popups are still open.
    if (!main_) {
      main_ = browser;
      main_id_ = browser->GetIdentifier();
    } else {
      popups_.push_back(browser);
    }
    ++browser_count_;
  }
  // Runs after the lock is released, because changing focus can call back into other code and
  // lock_ is not recursive. Only popups take the focus here.
  if (!IsMain(*browser)) os::SetFocus(browser->GetWindowHandle());
}

bool CBrowserClient::DoClose(webengine::Browser&) { return false; }

void CBrowserClient::OnBeforeClose(webengine::Browser& browser) {
  if (IsMain(browser)) {
    main_.reset();
    // Clearing both fields frees the main slot for the next browser created.
    main_id_ = 0;
  } else if (std::erase_if(popups_, [&](const auto& p) { return p.get() == &browser; }) == 0) {
    // Returning here keeps the count balanced: it goes down only for a browser that OnAfterCreated
    // counted.
    return;  // never reported as created
  }
  --browser_count_;
}

void CBrowserClient::OnAddressChange(webengine::Browser& browser, bool main_frame,
                                     const std::string& url) {
  // Addresses of popups and of inner frames are dropped, so the view follows just the page its
  // main browser shows.
  if (IsMain(browser) && main_frame && owner_) owner_->OnAddressChange(os::Utf8ToWide(url));
}

void CBrowserClient::OnTitleChange(webengine::Browser& browser, const std::string& title) {
  const os::HWND own = browser.GetWindowHandle();
  // The main browser sits inside a host window, so its title goes to the parent; a popup is its
  // own top-level window and carries the title itself.
  const os::HWND target = IsMain(browser) ? os::GetParent(own) : own;
  if (target) os::SetWindowText(target, os::Utf8ToWide(title).c_str());
}

bool CBrowserClient::OnConsoleMessage(webengine::Browser&, const std::string&) { return false; }

bool CBrowserClient::OnBeforeContextMenu(webengine::Browser&) { return true; }

void CBrowserClient::OnBeforeResourceLoad(webengine::HeaderMap* headers) {
  headers->emplace("Accept-Language", kAcceptLanguage);
}

bool CBrowserClient::OnQuotaRequest(webengine::Browser&, const std::string&,
                                    std::int64_t new_size) {
  // The limit is inclusive: a request for 20971520 bytes is granted, one for 20971521 is refused.
  return new_size <= kMaxQuotaBytes;
}

bool CBrowserClient::GetAuthCredentials(webengine::Browser&, const std::string&) { return false; }

bool CBrowserClient::OnProtocolExecution(webengine::Browser&, const std::string& url) {
  if (!url.starts_with(kSpotifyScheme)) return false;
  if (auto& opener = ExternalOpener()) {
    opener(url);
  } else {
    os::OpenWithDefaultHandler(url);
  }
  return true;
}

void CBrowserClient::OnLoadError(webengine::Browser& browser, bool main_frame, int error_code,
                                 const std::string& error_text, const std::string& failed_url) {
  // An aborted load leaves the current content alone instead of covering it with an error page.
  if (error_code == webengine::kErrAborted) return;
  // OnProtocolExecution has already handed such a link to the opener, so the engine's complaint
  // about the scheme is expected and must not replace the page the user clicked in.
  if (error_code == webengine::kErrUnknownUrlScheme && failed_url.starts_with(kSpotifyScheme)) {
    return;
  }
  if (!main_frame) return;  // the engine shows strings in the main frame only
  browser.LoadString(ErrorPage(failed_url, error_text, error_code), failed_url);
}

bool CBrowserClient::OnPreKeyEvent(webengine::Browser& browser, const webengine::KeyEvent& event) {
  // The space bar passes through while an editable field has the focus, otherwise typing a space
  // would be impossible.
  if (event.focus_on_editable_field || event.windows_key_code != 0x20) return false;
  // The alert is tied to the key-down event, while the other events of the same key press are
  // still swallowed by the return below. Without this test one press would raise several alerts.
  if (event.type == webengine::KeyEventType::kRawKeyDown) {
    browser.ExecuteJavaScript(kSpaceAlertScript);
  }
  return true;
}

void CBrowserClient::OnBeforeDownload(webengine::Browser&, const std::string& suggested_name,
                                      std::string* path, bool* show_dialog) {
  *path = DownloadPath(suggested_name);
  *show_dialog = true;
}

void CBrowserClient::OnDownloadUpdated(webengine::Browser&, bool complete,
                                       const std::string& full_path) {
  // Progress reports are ignored, so the stored path keeps naming the previous finished download
  // until the next one completes.
  if (!complete) return;
  std::lock_guard lock(lock_);
  last_download_path_ = full_path;
}
