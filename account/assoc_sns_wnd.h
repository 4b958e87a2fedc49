// CAssocSNSWnd: the binding window. A member page's new window at a provider's binding page
// opens here instead, modal over the frame's member page; the page's outcome (through the
// module's page handler) closes it or tells the frame.
#pragma once

#include <memory>
#include <string>

#include "account/web_event_handler.h"
#include "components/windowkit/web_browser.h"
#include "components/windowkit/window_impl_base.h"

namespace account {

class CFrameWnd;

class CAssocSNSWnd : public windowkit::WindowImplBase {
 public:
  static constexpr int kWidth = 760;
  static constexpr int kHeight = 540;
  static constexpr UINT kLoadTimer = 1001;
  static constexpr UINT kLoadTimerMs = 30;

  CAssocSNSWnd(CFrameWnd* frame, std::string url);
  ~CAssocSNSWnd() override;

  const std::string& url() const { return url_; }
  windowkit::CWebBrowserUI* web() const { return web_; }
  CMyWebBrowserEventHandler* handler() const { return handler_.get(); }
  // The module's first binding window loads two blank pages before its own; tests start over.
  static bool FirstLoadDone();
  static void ResetFirstLoad();

 protected:
  const wchar_t* GetWindowClassName() const override { return L"AssocSNSClass"; }
  std::wstring GetSkinFile() override { return L"AssocSNS.xml"; }
  void InitWindow() override;
  void OnClickNamed(const std::wstring& name, gui::CView* sender) override;
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  CFrameWnd* frame_;
  std::string url_;
  windowkit::CWebBrowserUI* web_ = nullptr;
  std::unique_ptr<CMyWebBrowserEventHandler> handler_;
};

}  // namespace account
