// Shared by the account module's tests: a GUI context, the skin from bin/, and a watcher
// that finds each message box from a task inside its modal loop, records it and closes it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/msg_box.h"
#include "components/windowkit/window_impl_base.h"
#include "gui/gui_app.h"
#include "gui/view.h"
#include "platform/window.h"
#include "support/test_env.h"

namespace account::testing {

struct SeenBox {
  std::wstring title;
  std::wstring text1;
  std::wstring text2;
  bool auto_close = false;
  os::HWND owner = 0;
  os::RECT rect;
  os::HWND hwnd = 0;
};

// Looks for an open box every 20 ms while it lives. `action` decides what is done with a box
// it finds: a control name to click, "" to leave it open (it must close itself).
class BoxWatcher {
 public:
  explicit BoxWatcher(std::function<std::wstring(const SeenBox&)> action =
                          [](const SeenBox&) { return std::wstring(L"btnok"); })
      : state_(std::make_shared<State>()) {
    state_->action = std::move(action);
    Schedule(state_);
  }
  ~BoxWatcher() { state_->stopped = true; }
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  const std::vector<SeenBox>& boxes() const { return state_->boxes; }

 private:
  struct State {
    std::function<std::wstring(const SeenBox&)> action;
    std::vector<SeenBox> boxes;
    os::HWND handled = 0;
    bool stopped = false;
  };

  static void Schedule(std::shared_ptr<State> state) {
    PostToUiThreadDelayed([state] { Look(state); }, 20);
  }

  static void Look(const std::shared_ptr<State>& state) {
    if (state->stopped) return;
    const os::HWND hwnd = os::FindWindowOfThisProcess(L"CMsgBoxClass", L"CMsgBox");
    CMsgBoxWnd* box = hwnd != 0 ? CMsgBoxWnd::FromWindow(hwnd) : nullptr;
    if (box != nullptr && hwnd != state->handled && os::IsWindowVisible(hwnd)) {
      state->handled = hwnd;
      SeenBox seen{box->title(),
                   box->text1(),
                   box->text2(),
                   box->auto_close(),
                   os::GetWindow(hwnd, os::GW_OWNER),
                   {}};
      os::GetWindowRect(hwnd, &seen.rect);
      seen.hwnd = hwnd;
      state->boxes.push_back(seen);
      const std::wstring click = state->action(seen);
      if (!click.empty()) {
        if (gui::CView* button = box->FindControl(click)) button->PostClick();
      }
    }
    Schedule(state);
  }

  std::shared_ptr<State> state_;
};

inline std::wstring SkinFolder() { return (testenv::BinDir() / "AccountSkin").wstring() + L"/"; }

}  // namespace account::testing
