/*
 * Runs a message box modally over its owner and returns the code it was closed with. ShowMsgBox
 * lays a dimming window over the owner, creates the box, centres it and waits in ShowModal.
 * InitWindow fills the skin's controls from the texts given to the constructor. The buttons,
 * Escape, the system close command and the auto-close timer all end in Close, whose argument tells
 * them apart. A map from window handle to box serves lookups while a box lives.
 */
#include "account/msg_box.h"

#include <map>
#include <memory>

#include "gui/label.h"
#include "gui/root_view.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui/xml_load.h"

namespace account {

namespace {

std::map<os::HWND, CMsgBoxWnd*>& LiveBoxes() {
  static std::map<os::HWND, CMsgBoxWnd*> boxes;
  return boxes;
}

constexpr int kBoxWidth = 350;
constexpr int kBoxHeight = 200;

// While a box shows, its owner lies under the dimming layer, as under the program's own
// popups; a box over another box dims that one too, so no edge of it competes.
class OwnerDimming {
 public:
  // Without an owner, or with a hidden one, nothing is dimmed and window_ stays null. Otherwise
  // the layer takes the owner's screen rectangle: corners 100,80 and 900,680 give an 800 by 600
  // window at 100,80.
  explicit OwnerDimming(os::HWND owner) {
    os::RECT rect;
    if (owner == 0 || !os::IsWindowVisible(owner) || !os::GetWindowRect(owner, &rect)) return;
    auto window = std::make_shared<gui::CWindow>();
    window->SetClassName(L"CMsgBoxDimming");
    if (window->Create(owner, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                       L"", os::WS_POPUP, os::WS_EX_TOOLWINDOW) == 0 ||
        !gui::CXMLLoad().LoadWindowFromText(window.get(), R"(<Window bkcolor="#66000000"/>)")) {
      return;
    }
    const os::HWND hwnd = window->GetHWND();
    // Every pixel is painted here (the owner's picture, then the layer): no see-through window.
    const auto ex = static_cast<DWORD>(os::GetWindowLongPtr(hwnd, os::GWL_EXSTYLE));
    os::SetWindowLongPtr(hwnd, os::GWL_EXSTYLE, static_cast<os::LONG_PTR>(ex & ~os::WS_EX_LAYERED));
    window->GetRootView()->SetBackdrop(gui::OwnerPictureBackdrop(hwnd, owner));
    window->StartPaintThread();
    os::EnableWindow(hwnd, FALSE);  // it takes no input and never the keyboard
    os::ShowWindow(hwnd, os::SW_SHOWNOACTIVATE);
    // Kept only once everything above has succeeded, so the destructor has nothing to do after an
    // early return.
    window_ = std::move(window);
  }
  ~OwnerDimming() {
    // The system destroys an owned window along with its owner, so the handle may already be dead
    // here.
    if (window_ && os::IsWindow(window_->GetHWND())) os::DestroyWindow(window_->GetHWND());
  }
  OwnerDimming(const OwnerDimming&) = delete;
  OwnerDimming& operator=(const OwnerDimming&) = delete;

 private:
  std::shared_ptr<gui::CWindow> window_;
};

}  // namespace

CMsgBoxWnd::CMsgBoxWnd(std::wstring text1, std::wstring text2, std::wstring title, bool auto_close)
    : text1_(std::move(text1)),
      text2_(std::move(text2)),
      title_(std::move(title)),
      auto_close_(auto_close) {}

CMsgBoxWnd::~CMsgBoxWnd() {
  for (auto it = LiveBoxes().begin(); it != LiveBoxes().end();) {
    // Entries are matched by box, not by handle, so removal does not depend on the window still
    // existing.
    it = it->second == this ? LiveBoxes().erase(it) : std::next(it);
  }
}

CMsgBoxWnd* CMsgBoxWnd::FromWindow(os::HWND hwnd) {
  auto it = LiveBoxes().find(hwnd);
  return it == LiveBoxes().end() || !os::IsWindow(hwnd) ? nullptr : it->second;
}

void CMsgBoxWnd::InitWindow() {
  LiveBoxes()[GetHWND()] = this;
  SetWindowIcon();
  SetViewVisible(L"btn_t1", button_set_ == 1);
  SetViewVisible(L"btn_t2", button_set_ != 1);
  // An empty title leaves the text the skin gives; callers here do pass L"".
  if (auto* title = dynamic_cast<gui::CLabel*>(FindControl(L"title")); title && !title_.empty()) {
    title->SetText(title_);
  }
  if (auto* tip1 = dynamic_cast<gui::CLabel*>(FindControl(L"tip1"))) {
    // A single text stands alone and is centred; with a second one the skin's alignment stays.
    if (text2_.empty()) tip1->SetAlignment(gui::CLabel::kAlignCenter);
    tip1->SetText(text1_);
  }
  if (auto* tip2 = dynamic_cast<gui::CLabel*>(FindControl(L"tip2"))) tip2->SetText(text2_);
  if (auto_close_) SetTimer(kAutoCloseTimer, kAutoCloseMs);
}

void CMsgBoxWnd::OnClickNamed(const std::wstring& name, gui::CView* sender) {
  if (name == L"close") {
    Close(kMsgBoxClosed);
  } else if (name == L"btnok") {
    Close(kMsgBoxOk);
  } else if (name == L"btnok2") {
    Close(kMsgBoxOk2);
  } else if (name == L"btncancel") {
    Close(kMsgBoxCancel);
  }
}

LRESULT CMsgBoxWnd::OnTimer(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (wParam != kAutoCloseTimer) {
    handled = false;
    return 0;
  }
  KillTimer(kAutoCloseTimer);  // once
  Close(kMsgBoxClosed);
  return 0;
}

LRESULT CMsgBoxWnd::OnSysCommand(UINT, WPARAM wParam, LPARAM, bool& handled) {
  // The system uses the low four bits of the command itself, so they are masked off: 0xF032, a
  // double click on the caption, becomes 0xF030, SC_MAXIMIZE.
  switch (wParam & 0xFFF0) {
    case os::SC_CLOSE:
      Close(kMsgBoxSysClose);
      return 0;
    case os::SC_MAXIMIZE:
      return 0;  // a box keeps its size
    default:
      handled = false;
      return 0;
  }
}

LRESULT CMsgBoxWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, bool& handled) {
  if (msg == os::WM_KEYDOWN && wParam == os::VK_ESCAPE) {
    Close(kMsgBoxClosed);
    return 0;
  }
  handled = false;
  return 0;
}

int ShowMsgBox(os::HWND owner, bool auto_close, const std::wstring& text1,
               const std::wstring& text2, const std::wstring& title) {
  // Declared before the box, so it is destroyed after it: the owner stays dimmed until the box is
  // gone.
  const OwnerDimming dimming(owner);
  auto box = std::make_unique<CMsgBoxWnd>(text1, text2, title, auto_close);
  if (box->Create(owner, L"CMsgBox", os::WS_POPUP | os::WS_CLIPCHILDREN, 0, 0, 0, kBoxWidth,
                  kBoxHeight) == 0) {
    // A box that can't be created reports the same code as one the user closed.
    return kMsgBoxClosed;
  }
  box->CenterWindow();
  return static_cast<int>(box->ShowModal());
}

}  // namespace account
