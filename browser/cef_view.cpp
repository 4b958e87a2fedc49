#include "browser/cef_view.h"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "browser/browser_client.h"
#include "components/webengine/web_engine.h"
#include "platform/folders.h"
#include "platform/text_codec.h"

namespace {

// True for the address of a file inside the program's own folder. Such a page may read the
// files beside it; a page from anywhere else, a downloaded one included, reads no file.
bool IsProgramPage(const std::string& address) {
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(address.c_str(), &host, nullptr);  // file: addresses only
  const bool local = path != nullptr && (host == nullptr || g_strcmp0(host, "localhost") == 0);
  const std::string file = path != nullptr ? path : "";
  g_free(host);
  g_free(path);
  if (!local) return false;
  std::error_code ec;
  const auto page = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  const auto folder = std::filesystem::weakly_canonical(os::WideToUtf8(os::ProgramDir()), ec);
  if (ec || folder.empty()) return false;
  const auto inside = page.lexically_relative(folder);
  return !inside.empty() && *inside.begin() != ".." && *inside.begin() != ".";
}

}  // namespace

struct CCefView::Impl : public CBrowserClientOwner {
  Impl(CCefView* view, CCefViewDelegate* d) : owner(view), delegate(d) {}
  void OnAddressChange(const std::wstring& a) override { owner->OnAddressChange(a); }

  std::wstring address;
  std::shared_ptr<CBrowserClient> client;
  CCefView* owner;
  CCefViewDelegate* delegate;
};

CCefView::CCefView(CCefViewDelegate* delegate) : impl_(std::make_unique<Impl>(this, delegate)) {}

CCefView::~CCefView() {
  // The engine may still report to the client; nothing may reach this view any more.
  if (impl_->client) impl_->client->SetOwner(nullptr);
}

void CCefView::LoadUrl(const std::wstring& address) {
  impl_->address = address;
  if (impl_->client) {
    // While the browser is being created the address is only remembered: the browser opens
    // with the first one.
    if (auto browser = impl_->client->GetBrowser()) browser->LoadUrl(os::WideToUtf8(address));
    return;
  }
  impl_->client = std::make_shared<CBrowserClient>();
  impl_->client->SetOwner(impl_.get());

  webengine::WindowInfo info;
  if (impl_->delegate) {
    os::RECT rc;
    impl_->delegate->GetViewRect(this, &rc);
    info.style = kBrowserStyle;
    info.parent = impl_->delegate->GetWindowHandle(this);
    info.x = rc.left;
    info.y = rc.top;
    info.width = rc.right - rc.left;
    info.height = rc.bottom - rc.top;
  }
  const std::string url = os::WideToUtf8(address);
  webengine::BrowserSettings settings;
  settings.javascript_access_clipboard = true;
  settings.plugins = false;
  settings.universal_access_from_file_urls = IsProgramPage(url);
  settings.file_access_from_file_urls = settings.universal_access_from_file_urls;
  webengine::GetEngine().CreateBrowser(info, impl_->client, url, settings);
}

void CCefView::SetPos(int left, int top, int right, int bottom) {
  const os::HWND hwnd = GetHwnd();
  if (!hwnd) return;
  os::SetWindowPos(hwnd, 0, left, top, right - left + 1, bottom - top + 1, os::SWP_NOZORDER);
}

os::HWND CCefView::GetHwnd() const {
  auto browser = GetBrowser();
  return browser ? browser->GetWindowHandle() : 0;
}

std::shared_ptr<webengine::Browser> CCefView::GetBrowser() const {
  return impl_->client ? impl_->client->GetBrowser() : nullptr;
}

const std::wstring& CCefView::GetAddress() const { return impl_->address; }

void CCefView::OnAddressChange(const std::wstring& address) {
  if (impl_->delegate) impl_->delegate->OnAddressChange(this, address);
}
