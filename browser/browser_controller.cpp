/*
 * Hosts a web page in a child window and keeps both the page and an optional overlay window
 * aligned with it. The host's own messages resize the page and move the overlay ahead of a change,
 * while moves of the enclosing top-level window are caught by replacing that window's procedure.
 * Controllers under the same top-level window share one hook entry, which CreateOverlay joins and
 * which is left on destruction or when the top-level window dies. The host window must exist
 * before CreateOverlay is called, since the overlay is created from its handle.
 */
#include "browser/browser_controller.h"

#include <algorithm>
#include <map>
#include <vector>

#include "gui/gui_app.h"
#include "gui/xml_load.h"

namespace {

// Top-level windows whose moves the overlays of browser controllers follow: the window's own
// procedure and the controllers to tell.
struct TopLevelHookEntry {
  os::WNDPROC original = nullptr;
  std::vector<CBrowserController*> controllers;
};

// Keyed by top-level window, because the replacement procedure is static and receives nothing but
// a handle from which to find its controllers.
std::map<os::HWND, TopLevelHookEntry>& TopLevelHooks() {
  static std::map<os::HWND, TopLevelHookEntry> hooks;
  return hooks;
}

}  // namespace

CBrowserController::CBrowserController() : view_(this) {}

CBrowserController::~CBrowserController() {
  auto& hooks = TopLevelHooks();
  // hooked_top_ is 0 when no hook was joined or the top-level window has already gone, and the
  // lookup then finds nothing.
  auto it = hooks.find(hooked_top_);
  if (it != hooks.end()) {
    std::erase(it->second.controllers, this);
    // Other controllers may still depend on the hook, so it is taken down only by the last one to
    // leave.
    if (it->second.controllers.empty()) {
      // The original procedure is put back only while the hook is still the installed one. If
      // other code has replaced the procedure since, writing the old value would cut that code
      // out.
      if (os::IsWindow(it->first) &&
          os::GetWindowLongPtr(it->first, os::GWLP_WNDPROC) ==
              reinterpret_cast<os::LONG_PTR>(&CBrowserController::TopLevelHook)) {
        os::SetWindowLongPtr(it->first, os::GWLP_WNDPROC,
                             reinterpret_cast<os::LONG_PTR>(it->second.original));
      }
      hooks.erase(it);
    }
  }
  if (overlay_ && overlay_->GetHWND()) os::DestroyWindow(overlay_->GetHWND());
}

BOOL CBrowserController::ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                              LRESULT& result, DWORD map_id) {
  switch (msg) {
    case os::WM_WINDOWPOSCHANGING: {
      const auto* pos = reinterpret_cast<const os::WINDOWPOS*>(lParam);
      const UINT both = os::SWP_NOSIZE | os::SWP_NOMOVE;
      // Skipped when neither place nor size changes, as with a pure z-order change. With
      // SWP_NOSIZE alone the window still moves, so the overlay is placed.
      if (pos && (pos->flags & both) != both && overlay_) PlaceOverlay(pos);
      break;  // on to the inherited dispatcher and the default processing
    }
    case os::WM_MOUSEWHEEL: {
      os::POINT cursor;
      os::RECT rc;
      // The comparisons are strict, so a cursor exactly on the window's edge does not count as
      // inside. The message is consumed either way.
      if (os::GetCursorPos(&cursor) && os::GetWindowRect(hwnd, &rc) && cursor.x > rc.left &&
          cursor.x < rc.right && cursor.y > rc.top && cursor.y < rc.bottom) {
        if (const os::HWND page = view_.GetHwnd()) os::SetFocus(page);
      }
      result = 0;
      return TRUE;
    }
    case os::WM_SIZE: {
      os::RECT rc;
      os::GetWindowRect(hwnd, &rc);
      view_.Resize(rc.right - rc.left, rc.bottom - rc.top);
      result = 0;
      return TRUE;
    }
    default:
      break;
  }
  return gui::CWindowController::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, map_id);
}

void CBrowserController::Navigate(const std::wstring& address) { view_.LoadUrl(address); }

void CBrowserController::CreateOverlay(const std::wstring& layout_file) {
  // A second call does nothing, even with another layout file; it also keeps this controller from
  // being listed twice in the hook entry.
  if (overlay_) return;
  overlay_ = std::make_shared<gui::CWindow>();
  overlay_->CreateSubWindow(GetHWND(), true);
  // Only what the layout paints covers the page; a layered layout lets it show around.
  overlay_->GetRootView()->SetOpaque(false);
  gui::CXMLLoad loader;
  loader.LoadWindow(overlay_.get(), gui::ResolveSkinXmlPath(layout_file));
  if (auto* root = overlay_->GetRootView()) root->SetEventHandler(this);

  const os::HWND top = os::GetAncestorRoot(GetHWND());
  // A host that is itself top-level needs no hook, since its own WM_WINDOWPOSCHANGING already
  // covers its moves.
  if (!top || top == GetHWND()) return;
  auto& entry = TopLevelHooks()[top];
  // Only the first controller swaps the procedure. A second swap would save TopLevelHook as the
  // original, and forwarding a message would then call itself without end.
  if (entry.controllers.empty()) {
    entry.original = reinterpret_cast<os::WNDPROC>(os::SetWindowLongPtr(
        top, os::GWLP_WNDPROC, reinterpret_cast<os::LONG_PTR>(&CBrowserController::TopLevelHook)));
  }
  entry.controllers.push_back(this);
  hooked_top_ = top;
}

void CBrowserController::ShowOverlay(bool show) {
  if (!overlay_) return;
  // Placed before it is shown, so the overlay does not appear first at an outdated position.
  if (show) PlaceOverlay(nullptr);
  overlay_->Show(show);
}

void CBrowserController::PlaceOverlay(const os::WINDOWPOS* pos) {
  const os::HWND hwnd = GetHWND();
  if (!overlay_ || !hwnd) return;
  os::RECT client;
  os::GetClientRect(hwnd, &client);
  os::POINT origin{0, 0};
  os::ClientToScreen(hwnd, &origin);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  int width = client.right;
  int height = client.bottom;
  if (pos) {
    if ((pos->flags & os::SWP_NOMOVE) == 0) {
      // The coming place is in the parent's client coordinates.
      origin = os::POINT{pos->x, pos->y};
      const os::HWND parent = os::GetParent(hwnd);
      // Only a child's coordinates are relative to the parent; those of other windows are already
      // on screen. A child going to 10,20 in a parent whose client area starts at 300,200 gives
      // 310,220.
      const bool child = (os::GetWindowLongPtr(hwnd, os::GWL_STYLE) & os::WS_CHILD) != 0;
      if (parent && child) os::ClientToScreen(parent, &origin);
    }
    // Place and size are taken over separately: a change that only moves the host keeps the width
    // and height measured above.
    if ((pos->flags & os::SWP_NOSIZE) == 0) {
      width = pos->cx;
      height = pos->cy;
    }
  }
  // Following the host must neither steal the activation nor reorder windows, hence the two flags.
  os::SetWindowPos(overlay_->GetHWND(), 0, origin.x, origin.y, width, height,
                   os::SWP_NOACTIVATE | os::SWP_NOZORDER);
}

LRESULT CBrowserController::TopLevelHook(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& hooks = TopLevelHooks();
  auto it = hooks.find(hwnd);
  if (it == hooks.end()) return os::DefWindowProc(hwnd, msg, wParam, lParam);
  // Copied out before the original procedure runs, because that call can run code that erases this
  // entry and invalidates the iterator.
  const os::WNDPROC original = it->second.original;
  const std::vector<CBrowserController*> controllers = it->second.controllers;
  const LRESULT result = os::CallWindowProc(original, hwnd, msg, wParam, lParam);
  if (msg == os::WM_WINDOWPOSCHANGED) {
    const auto* pos = reinterpret_cast<const os::WINDOWPOS*>(lParam);
    // Checked after the original procedure has handled the move, so PlaceOverlay measures the new
    // position. A size-only change is left to the host's own messages.
    if (pos && (pos->flags & os::SWP_NOMOVE) == 0) {
      for (CBrowserController* c : controllers) c->PlaceOverlay(nullptr);
    }
  } else if (msg == os::WM_NCDESTROY) {
    // WM_NCDESTROY is the last message a window gets. Dropping the entry keeps a later window with
    // a reused handle from matching it, and zeroing hooked_top_ makes the destructors skip the
    // hook.
    hooks.erase(hwnd);
    for (CBrowserController* c : controllers) c->hooked_top_ = 0;
  }
  return result;
}

void CBrowserController::GetBrowserRect(os::RECT* rect) { os::GetClientRect(GetHWND(), rect); }

void CBrowserController::PostTask() {
  PostToUiThread([] {});
}

void CBrowserController::GetUrl(wchar_t (&buffer)[kUrlBufferChars]) {
  // One place is kept for the terminator: a text of 300 characters is cut to 259, with the zero at
  // index 259, and an empty text yields just the zero.
  const size_t n = std::min(url_.size(), kUrlBufferChars - 1);
  std::copy_n(url_.begin(), n, buffer);
  buffer[n] = L'\0';
}

void CBrowserController::GetViewRect(CCefView*, os::RECT* rect) {
  *rect = os::RECT{};
  // Before the window exists the caller gets the empty rectangle set above.
  if (GetHWND()) os::GetClientRect(GetHWND(), rect);
}

void CUserBrowserController::OnClick(gui::CView* view) {
  // Clicks arrive here from the overlay, whose root view has this controller as its event handler.
  // Without a callback the click has no effect.
  if (view && view->GetName() == L"close" && close_callback_) close_callback_();
}

void CUserBrowserController::OnPageMessage(const std::wstring& text) {
  // Gives the page the same way to close as the overlay's "close" view; other texts are ignored.
  if (text == L"vip_close" && close_callback_) close_callback_();
}
