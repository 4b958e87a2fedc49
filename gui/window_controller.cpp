/*
 * Connects screen logic to a window or to a single view. A window controller receives the window's
 * messages before the window's own handlers, and also acts as event handler of its root view;
 * SetWindow makes both links and the destructor undoes them. Lookups, timers and icons do nothing
 * when there is no window to act on. A view controller does the same for one view and holds it by
 * raw pointer. The functions at the end find a running instance by asking windows the main-window
 * query, which the base controller answers with 0.
 */
#include "gui/window_controller.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/gui_app.h"
#include "platform/text_codec.h"

namespace gui {

CWindowController::~CWindowController() {
  // The window is shared and may live on. Links are cleared only while they still point here, so a
  // controller that has since taken the window over keeps it.
  if (window_ && window_->GetController() == this) {
    window_->SetController(nullptr);
    window_->SetFirstPaintCallback(nullptr);  // it may start a timer of ours
  }
  if (window_ && window_->GetRootView()->GetOwnEventHandler() == this)
    window_->GetRootView()->SetEventHandler(nullptr);
}

// TRUE ends the message with `result`. Handlers start as handled and must clear the flag to pass a
// message on; messages not listed here go back to the window's own handlers.
BOOL CWindowController::ProcessWindowMessage(os::HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                             LRESULT& result, DWORD) {
  bool handled = true;
  switch (msg) {
    case kMsgQueryMainWindow:
      result = OnQueryMainWindow(msg, wParam, lParam, handled);
      break;
    case os::WM_COPYDATA:
      result = OnCopyData(msg, wParam, lParam, handled);
      break;
    case os::WM_COMMAND:
      result = OnCommand(msg, wParam, lParam, handled);
      break;
    case os::WM_SYSCOMMAND:
      result = OnSysCommand(msg, wParam, lParam, handled);
      break;
    case os::WM_TIMER:
      result = OnTimer(msg, wParam, lParam, handled);
      break;
    default:
      return FALSE;
  }
  return handled ? TRUE : FALSE;
}

LRESULT CWindowController::OnQueryMainWindow(UINT, WPARAM, LPARAM, bool&) { return 0; }
LRESULT CWindowController::OnCopyData(UINT, WPARAM, LPARAM, bool&) { return 0; }
LRESULT CWindowController::OnCommand(UINT, WPARAM, LPARAM, bool&) { return 0; }
// Unlike the other defaults this one declines, so the system still carries out moving, sizing and
// closing.
LRESULT CWindowController::OnSysCommand(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT CWindowController::OnTimer(UINT, WPARAM, LPARAM, bool&) { return 0; }

void CWindowController::SetWindow(std::shared_ptr<CWindow> window) {
  window_ = std::move(window);
  if (!window_) return;
  if (window_->GetController() != this) {
    window_->SetController(this);
    // A native window made before this controller was attached gets its creation call now;
    // attaching the same window again does not repeat it.
    if (window_->GetHWND() != 0) OnWindowCreated(window_.get());
  }
  window_->GetRootView()->SetEventHandler(this);
}

bool CWindowController::IsWindowAlive() const {
  return window_ && window_->GetHWND() != 0 && os::IsWindow(window_->GetHWND());
}

CView* CWindowController::FindView(std::wstring_view name) const {
  return window_ ? window_->GetRootView()->FindViewByName(name) : nullptr;
}

void CWindowController::SetViewVisible(std::wstring_view name, bool visible) {
  if (CView* view = FindView(name)) view->SetVisible(visible);
}

void CWindowController::SetViewSelected(std::wstring_view name, bool selected) {
  if (CView* view = FindView(name)) view->SetSelected(selected);
}

void CWindowController::SetTimer(std::uintptr_t id, UINT elapse_ms) {
  if (!window_) return;
  if (IsWindowAlive()) os::SetTimer(window_->GetHWND(), id, elapse_ms);
  timer_ids_.insert(id);
}

// The id is stored before the callback is set, because a window already on screen runs the
// callback at once and it looks the id up. KillTimer erases the id, which cancels a start still
// pending. The window keeps one callback, so a later call before the first paint replaces the
// earlier one.
void CWindowController::SetTimerOnceShown(std::uintptr_t id, UINT elapse_ms) {
  if (!window_) return;
  timer_ids_.insert(id);
  // Killed before the window showed: nothing starts.
  window_->SetFirstPaintCallback([this, id, elapse_ms] {
    if (timer_ids_.count(id) != 0) SetTimer(id, elapse_ms);
  });
}

void CWindowController::KillTimer(std::uintptr_t id) {
  if (!window_) return;
  if (IsWindowAlive()) os::KillTimer(window_->GetHWND(), id);
  timer_ids_.erase(id);
}

namespace {

struct IconResource {
  int id;
  const wchar_t* name;
};
constexpr std::array<IconResource, 1> kIconResources{{{101, L"kelmoria"}}};
// The small (title, task list) and big (switcher) icon sizes, smallest first.
constexpr std::array<int, 2> kIconSizes{16, 32};

}  // namespace

// Id 101 looks for icon/kelmoria_16.png and icon/kelmoria_32.png in the resource folder. Sizes
// without a file are left out, and an unknown id changes nothing.
void CWindowController::SetIcon(int resource_id) {
  if (!IsWindowAlive() || GuiApp::Get() == nullptr) return;
  const wchar_t* name = nullptr;
  for (const IconResource& r : kIconResources) {
    if (r.id == resource_id) name = r.name;
  }
  if (name == nullptr) return;
  std::vector<std::wstring> files;
  for (int size : kIconSizes) {
    std::wstring file = GuiApp::Get()->GetResourceFolder() + L"icon/" + name + L"_" +
                        std::to_wstring(size) + L".png";
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::path(os::WideToUtf8(file)), ec)) {
      files.push_back(std::move(file));
    }
  }
  os::SetWindowIcons(window_->GetHWND(), files);
}

void CWindowController::Close(WPARAM wParam) {
  if (!window_) return;
  window_->Show(false);
  window_->PostClose(wParam);
}

CView* CViewController::SetView(CView* view) {
  view_ = view;
  if (view != nullptr) {
    view->SetEventHandler(this);
    view->SetViewController(this);
  }
  return view;
}

// The detaching step is bound to the view's life token, as it works on a raw pointer. It clears
// each link only if it still names this controller. A null view gives an empty subscription.
utils::Subscription CViewController::AttachView(const std::shared_ptr<CView>& view) {
  SetView(view.get());
  if (!view) return {};
  return utils::Subscription(view->GetLifeToken().Bind([this, raw = view.get()] {
    if (raw->GetOwnEventHandler() == this) raw->SetEventHandler(nullptr);
    if (raw->GetViewController() == this) raw->SetViewController(nullptr);
  }));
}

os::HWND CViewController::GetHWND() const { return view_ != nullptr ? view_->GetHWND() : 0; }

CView* CViewController::FindView(std::wstring_view name) const {
  return view_ != nullptr ? view_->FindViewByName(name) : nullptr;
}

void CViewController::SetViewVisible(std::wstring_view name, bool visible) {
  if (CView* view = FindView(name)) view->SetVisible(visible);
}

// Climbs while the parent has the same class and stops at the first that differs: for C inside B
// inside A, with B and C of the class and A not, C yields B. A null class name returns the window
// itself.
os::HWND FindTopSameClassAncestor(const wchar_t* class_name, os::HWND hwnd) {
  if (class_name == nullptr) return hwnd;
  os::HWND top = hwnd;
  for (os::HWND parent = os::GetParent(top); parent != 0 && os::GetClassName(parent) == class_name;
       parent = os::GetParent(top)) {
    top = parent;
  }
  return top;
}

os::HWND FindInstanceWindow(const wchar_t* class_name) {
  for (os::HWND hwnd = os::FindWindow(class_name, nullptr); hwnd != 0;
       hwnd = os::GetWindow(hwnd, os::GW_HWNDNEXT)) {
    // GW_HWNDNEXT steps through windows of every class, so others are skipped before being sent a
    // private message they could read differently.
    if (class_name != nullptr && os::GetClassName(hwnd) != class_name) continue;
    if (os::SendMessage(hwnd, kMsgQueryMainWindow, 0, 0) != 0) return hwnd;
  }
  // No window claimed to be the main one: fall back to the first match, raised to its topmost
  // ancestor of that class, or 0 if there is none.
  const os::HWND first = os::FindWindow(class_name, nullptr);
  if (first != 0 && class_name != nullptr) return FindTopSameClassAncestor(class_name, first);
  return first;
}

}  // namespace gui
