// CBrowserController: the controller of a child window that shows one web page. The page fills
// the window's client area and follows its size; a wheel over the page gives it the keyboard
// focus; a small overlay window built from a layout can lie over the page.
// CUserBrowserController adds a close callback (the overlay's "close" view).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "browser/cef_view.h"
#include "gui/window.h"
#include "gui/window_controller.h"

class CBrowserController : public gui::CWindowController, public CCefViewDelegate {
 public:
  static constexpr size_t kUrlBufferChars = 260;

  CBrowserController();
  ~CBrowserController() override;

  BOOL ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD map_id) override;

  // The first call creates the browser in the controller's window.
  void Navigate(const std::wstring& address);
  // Once per controller: an owned popup over the page (a tool window), loaded from the layout
  // file (looked up in the skin's "xml" folder when it does not exist as written); its
  // clicks reach OnClick.
  void CreateOverlay(const std::wstring& layout_file);
  void ShowOverlay(bool show);

  virtual void GetBrowserRect(os::RECT* rect);
  virtual void PostTask();
  // Copies the address text, at most 259 characters and the terminating zero.
  virtual void GetUrl(wchar_t (&buffer)[kUrlBufferChars]);
  virtual void OnPageMessage(const std::wstring& text) {}

  // CCefViewDelegate.
  os::HWND GetWindowHandle(CCefView* view) override { return GetHWND(); }
  void GetViewRect(CCefView* view, os::RECT* rect) override;
  void OnAddressChange(CCefView* view, const std::wstring& address) override {}

  CCefView& GetView() { return view_; }
  gui::CWindow* GetOverlay() const { return overlay_.get(); }

 private:
  // The overlay over the host's client area, in screen coordinates; `pos` (when given) is the
  // host's coming place and size, since its client rectangle is still the old one.
  void PlaceOverlay(const os::WINDOWPOS* pos);
  // The overlay follows the top-level window the host lives in.
  static LRESULT TopLevelHook(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  CCefView view_;
  std::wstring url_;
  std::shared_ptr<gui::CWindow> overlay_;
  os::HWND hooked_top_ = 0;
};

class CUserBrowserController : public CBrowserController {
 public:
  void SetCloseCallback(std::function<void()> callback) { close_callback_ = std::move(callback); }
  void OnClick(gui::CView* view) override;
  void OnPageMessage(const std::wstring& text) override;

 private:
  std::function<void()> close_callback_;
};
