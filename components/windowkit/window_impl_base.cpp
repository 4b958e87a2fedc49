/*
 * Runs a window built from a layout file on top of gui's controller. Create reads the folder given
 * to SetResourcePath, so that call comes first; it makes the window hidden, loads the layout,
 * calls InitWindow and shows the window last. ShowModal serves messages in a nested loop until
 * OnWindowClosed sets `closed_`, and returns the code that Close stored. Messages go to gui's
 * controller first and reach HandleCustomMessage only if it leaves them.
 */
#include "components/windowkit/window_impl_base.h"

#include <array>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "gui/button.h"
#include "gui/gui_app.h"
#include "gui/window.h"
#include "gui/xml_attributes.h"
#include "gui/xml_load.h"
#include "platform/text_codec.h"
#include "platform/window_backend.h"

namespace windowkit {

namespace {

struct ResourceFolder {
  std::mutex mutex;
  std::wstring folder;
};
ResourceFolder& Folder() {
  static ResourceFolder folder;
  return folder;
}

// How long the modal loop sleeps when nothing is queued (view events wake it sooner).
constexpr DWORD kModalPumpMs = 50;
// The small (title, task list) and big (switcher) icon sizes, smallest first.
constexpr std::array<int, 2> kIconSizes{16, 32};

}  // namespace

void SetResourcePath(const std::wstring& folder) {
  std::wstring path = folder;
  // Callers append file names directly, so "kit" becomes "kit/". An empty folder stays empty,
  // because a lone "/" would turn relative names into paths from the root.
  if (!path.empty() && path.back() != L'/' && path.back() != L'\\') path += L'/';
  std::lock_guard lock(Folder().mutex);
  Folder().folder = std::move(path);
}

std::wstring GetResourcePath() {
  std::lock_guard lock(Folder().mutex);
  return Folder().folder;
}

WindowImplBase::~WindowImplBase() {
  // Expires the token before the window is destroyed, so notices still queued, or posted during
  // the destruction, find no receiver.
  notice_token_.reset();
  if (IsWindowAlive()) os::DestroyWindow(GetHWND());
}

os::HWND WindowImplBase::Create(os::HWND parent, const wchar_t* name, DWORD style, DWORD ex_style,
                                int x, int y, int width, int height) {
  auto window = std::make_shared<gui::CWindow>();
  window->SetClassName(GetWindowClassName());
  SetWindow(window);
  const os::HWND hwnd =
      window->Create(parent, x, y, width, height, name, style & ~os::WS_VISIBLE, ex_style);
  if (hwnd == 0) return 0;
  gui::CXMLLoad loader;
  loader.SetImageFolder(GetResourcePath());
  if (!loader.LoadWindow(window.get(), GetResourcePath() + GetSkinFile())) {
    os::DestroyWindow(hwnd);
    return 0;
  }
  // Applied after loading, so the caller's size wins over one set by the layout; a zero width or
  // height skips it.
  if (width > 0 && height > 0) window->MoveTo(x, y, width, height);
  hwnd_ = hwnd;
  closed_ = false;
  window->StartPaintThread();
  InitWindow();
  if ((style & os::WS_VISIBLE) != 0) ShowWindow(true);
  return hwnd;
}

void WindowImplBase::SetWindowIcon(int icon_group) {
  if (icon_group != kIconGroup || GetHWND() == 0) return;
  std::vector<std::wstring> files;
  for (int size : kIconSizes) {
    std::wstring file = GetResourcePath() + L"icon/kelmoria_" + std::to_wstring(size) + L".png";
    std::error_code ec;
    // With `ec` a failed lookup counts as a missing file instead of throwing.
    if (std::filesystem::is_regular_file(std::filesystem::path(os::WideToUtf8(file)), ec)) {
      files.push_back(std::move(file));
    }
  }
  if (!files.empty()) os::SetWindowIcons(GetHWND(), files);
}

UINT WindowImplBase::ShowModal() {
  const os::HWND hwnd = GetHWND();
  if (hwnd == 0 || in_modal_) return 0;
  const os::HWND owner = os::GetWindow(hwnd, os::GW_OWNER);
  // An owner that another modal window disabled stays disabled until that one ends.
  const bool owner_was_enabled = owner != 0 && os::IsWindowEnabled(owner);
  if (owner != 0) os::EnableWindow(owner, FALSE);
  ShowWindow(true);
  in_modal_ = true;
  bool quit = false;
  int quit_code = 0;
  while (!closed_ && !quit) {
    os::MSG msg;
    // `closed_` is tested again after each dispatch, since a message may have closed the window.
    while (!closed_ && os::PeekMessage(&msg, 0, 0, 0, os::PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        // PeekMessage has taken the quit message off the queue, so its code is kept to post it
        // again after the loop.
        quit_code = static_cast<int>(msg.wParam);
        break;
      }
      os::TranslateMessage(&msg);
      os::DispatchMessage(&msg);
    }
    // Work queued for the UI thread, such as the controls' notices, has to be run here while the
    // outer loop stands still.
    PumpUiQueue();
    if (!closed_ && !quit) os::WaitMessage(kModalPumpMs);
  }
  in_modal_ = false;
  // The owner is enabled before the activation below, since a disabled window should not get the
  // keyboard. It may have been destroyed during the loop, hence IsWindow.
  if (owner_was_enabled && os::IsWindow(owner)) os::EnableWindow(owner, TRUE);
  // The keyboard goes to the highest window still open over the owner (a box or a popup under
  // this one, which then still hears Escape), else to the owner.
  os::HWND next_active = owner;
  // There is no break: the last enabled window wins, which relies on the list running from lowest
  // to highest.
  for (os::HWND h : os::GetOwnedWindowsAbove(owner)) {
    if (h != hwnd && os::IsWindowEnabled(h)) next_active = h;
  }
  if (next_active != 0 && os::IsWindow(next_active)) os::SetActiveWindow(next_active);
  // The outer loop ends too.
  if (quit) os::PostQuitMessage(quit_code);
  return result_;
}

void WindowImplBase::ShowWindow(bool show, bool activate) {
  const os::HWND hwnd = GetHWND();
  if (hwnd == 0) return;
  os::ShowWindow(hwnd, show ? (activate ? os::SW_SHOW : os::SW_SHOWNOACTIVATE) : os::SW_HIDE);
}

void WindowImplBase::Close(UINT code) {
  if (closed_ || GetHWND() == 0) return;
  // Stored before the base closes the window, so ShowModal finds the code however soon its loop
  // ends.
  result_ = code;
  gui::CWindowController::Close(code);
}

void WindowImplBase::CenterWindow() {
  const os::HWND hwnd = GetHWND();
  os::RECT rect;
  if (hwnd == 0 || !os::GetWindowRect(hwnd, &rect)) return;
  const os::HWND owner = os::GetWindow(hwnd, os::GW_OWNER);
  os::RECT area;
  os::RECT monitor;
  if (owner == 0 || !os::IsWindowVisible(owner) || !os::GetWindowRect(owner, &area)) {
    if (!os::GetMonitorRects(hwnd, &monitor, &area)) return;
  }
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // An area from 100 to 900 and a width of 300 give 100 + (800 - 300) / 2 = 350. A window wider
  // than the area sticks out on both sides: 1000 gives 0.
  const int x = area.left + ((area.right - area.left) - width) / 2;
  const int y = area.top + ((area.bottom - area.top) - height) / 2;
  os::SetWindowPos(hwnd, 0, x, y, 0, 0, os::SWP_NOSIZE | os::SWP_NOZORDER | os::SWP_NOACTIVATE);
}

gui::CView* WindowImplBase::FindControl(std::wstring_view name) const { return FindView(name); }

gui::CView* WindowImplBase::FindControl(os::POINT point) const {
  gui::CWindow* window = GetWindowPtr();
  if (window == nullptr || window->GetRootView() == nullptr) return nullptr;
  return window->GetRootView()->HitTest(point.x, point.y);
}

void WindowImplBase::SetButtonImages(gui::CView* button, const std::wstring& file) {
  auto* as_button = dynamic_cast<gui::CButton*>(button);
  if (as_button == nullptr) return;
  // Must stay in scope while ResolveImageFile runs, as it sets the folder the name is looked up
  // in.
  gui::ScopedImageFolder images(GetResourcePath());
  as_button->SetImage(gui::ResolveImageFile(file), 3);
  as_button->Invalidate();
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

BOOL WindowImplBase::ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result, DWORD map_id) {
  if (gui::CWindowController::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, map_id)) {
    return TRUE;
  }
  // Starts as true, so an override that leaves it alone consumes the message; the base version
  // clears it.
  bool handled = true;
  result = HandleCustomMessage(msg, wParam, lParam, handled);
  return handled ? TRUE : FALSE;
}

void WindowImplBase::OnWindowClosed(gui::CWindow*, WPARAM wParam) {
  if (os::IsWindow(hwnd_)) return;  // the close was refused
  closed_ = true;
  // `hwnd_` is cleared before OnFinalMessage, which gets the old handle only as its argument.
  const os::HWND hwnd = std::exchange(hwnd_, 0);
  OnFinalMessage(hwnd);
}

void WindowImplBase::OnClick(gui::CView* view) {
  if (view != nullptr) OnClickNamed(view->GetName(), view);
}

// An override that wants to keep the caption buttons must pass their names on to this one; unknown
// names do nothing.
void WindowImplBase::OnClickNamed(const std::wstring& name, gui::CView*) {
  const os::HWND hwnd = GetHWND();
  if (name == L"closebtn") {
    Close(0);
  } else if (name == L"minbtn") {
    os::ShowWindow(hwnd, os::SW_MINIMIZE);
  } else if (name == L"maxbtn") {
    os::ShowWindow(hwnd, os::SW_MAXIMIZE);
  } else if (name == L"restorebtn") {
    os::ShowWindow(hwnd, os::SW_RESTORE);
  }
}

}  // namespace windowkit
