// The account module's window kit: a thin adapter over gui/. A window names its class and
// its layout file in the kit's resource folder, gets click notices by control name, the
// default caption-button clicks, a modal run on a nested loop and a few placement helpers.
// Layouts use gui's own vocabulary; the kit adds only the "HeadIcon" element (head_icon.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "components/windowkit/notify.h"
#include "gui/window_controller.h"

namespace windowkit {

// The folder the kit's layouts and images are read from, with a trailing separator.
void SetResourcePath(const std::wstring& folder);
std::wstring GetResourcePath();

class WindowImplBase : public gui::CWindowController, public INotifyUI {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override;
  WindowImplBase(const WindowImplBase&) = delete;
  WindowImplBase& operator=(const WindowImplBase&) = delete;

  // Creates the window under GetWindowClassName(), builds GetSkinFile() of the resource
  // folder into it, then runs InitWindow(). `parent` owns the window unless `style` makes it
  // a child. 0 when the window or its layout cannot be made.
  os::HWND Create(os::HWND parent, const wchar_t* name, DWORD style, DWORD ex_style, int x = 0,
                  int y = 0, int width = 0, int height = 0);
  // Shows the window and serves the loop until it closes; the code given to Close. The
  // owner is disabled meanwhile.
  UINT ShowModal();
  void ShowWindow(bool show = true, bool activate = true);
  // Hides the window and closes it with `code` (the result of ShowModal).
  void Close(UINT code = 0);
  // Centres the window on its owner, else on the work area of the screen.
  void CenterWindow();
  gui::CView* FindControl(std::wstring_view name) const;
  // The innermost visible, enabled control under a point of the window's client area that
  // takes the mouse; null when none does.
  gui::CView* FindControl(os::POINT point) const;
  // A button's three state images from one file of three cells side by side; the file is
  // looked for in the resource folder.
  static void SetButtonImages(gui::CView* button, const std::wstring& file);
  // The module's icon (kIconGroup) as the window's small and big icons, read from "icon/" of
  // the resource folder; other groups and missing files leave the window as it is.
  static constexpr int kIconGroup = 107;
  void SetWindowIcon(int icon_group = kIconGroup);

 protected:
  virtual const wchar_t* GetWindowClassName() const = 0;
  virtual std::wstring GetSkinFile() = 0;
  virtual void InitWindow() {}
  // Every message the kit leaves to the window; clear `handled` to let it go on.
  virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  // After the native window is gone.
  virtual void OnFinalMessage(os::HWND hwnd) {}
  // A click on a named control. The base closes on "closebtn" and minimises, maximises and
  // restores on "minbtn", "maxbtn" and "restorebtn".
  virtual void OnClickNamed(const std::wstring& name, gui::CView* sender);
  // Every notice of the kit's controls; the base ignores them.
  void Notify(const TNotifyUI& msg) override {}
  std::weak_ptr<void> GetNoticeToken() const override { return notice_token_; }

  BOOL ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD map_id) override;
  void OnWindowClosed(gui::CWindow* window, WPARAM wParam) override;
  void OnClick(gui::CView* view) override;

 private:
  os::HWND hwnd_ = 0;
  bool in_modal_ = false;
  bool closed_ = false;
  UINT result_ = 0;
  std::shared_ptr<int> notice_token_ = std::make_shared<int>(0);
};

}  // namespace windowkit
