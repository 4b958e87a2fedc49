#include "browser/cef_view.h"

#include "browser/browser_client.h"
#include "components/webengine/web_engine.h"
#include "platform/text_codec.h"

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
  webengine::BrowserSettings settings;
  settings.javascript_access_clipboard = true;
  settings.plugins = false;
  settings.universal_access_from_file_urls = true;
  settings.file_access_from_file_urls = true;
  webengine::GetEngine().CreateBrowser(info, impl_->client, os::WideToUtf8(address), settings);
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
