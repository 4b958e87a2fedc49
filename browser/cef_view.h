// CCefView: the program's handle on one embedded browser. It keeps the address to show, creates
// the browser lazily as a child window of its delegate's window on the first navigation,
// navigates, moves and sizes it, and tells the delegate of main-frame address changes.
#pragma once

#include <memory>
#include <string>

#include "platform/window.h"

class CCefView;
namespace webengine {
class Browser;
}  // namespace webengine

// The owner of a view.
class CCefViewDelegate {
 public:
  virtual ~CCefViewDelegate() = default;
  virtual os::HWND GetWindowHandle(CCefView* view) = 0;
  // The browser's rectangle in the parent's client coordinates.
  virtual void GetViewRect(CCefView* view, os::RECT* rect) = 0;
  virtual void OnAddressChange(CCefView* view, const std::wstring& address) = 0;
};

class CCefView {
 public:
  // The browser's window: WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_TABSTOP.
  static constexpr DWORD kBrowserStyle = 0x56010000u;

  explicit CCefView(CCefViewDelegate* delegate);
  // Releases the client; the browser stays open (its window dies with its parent).
  ~CCefView();
  CCefView(const CCefView&) = delete;
  CCefView& operator=(const CCefView&) = delete;

  // The first call creates the browser with this address (reported later through the UI
  // queue); calls before that report only remember the address; later calls navigate.
  void LoadUrl(const std::wstring& address);
  // Right and bottom count inclusively: the window is (right - left + 1) wide. Nothing before
  // the browser exists.
  void SetPos(int left, int top, int right, int bottom);
  void Resize(int width, int height) { SetPos(0, 0, width, height); }
  // The browser's window, 0 before the browser exists.
  os::HWND GetHwnd() const;
  // The browser once the engine reported it, else null.
  std::shared_ptr<webengine::Browser> GetBrowser() const;
  const std::wstring& GetAddress() const;
  void OnAddressChange(const std::wstring& address);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
