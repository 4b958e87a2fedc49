// The module's message box: a modal window over its owner with a title, one or two texts and
// an OK button, closing itself after 2000 ms when asked to.
#pragma once

#include <string>

#include "components/windowkit/window_impl_base.h"

namespace account {

// Result codes.
inline constexpr int kMsgBoxClosed = 0;    // "close", or the auto-close timer
inline constexpr int kMsgBoxOk = 2;        // "btnok"
inline constexpr int kMsgBoxOk2 = 3;       // "btnok2"
inline constexpr int kMsgBoxCancel = 4;    // "btncancel"
inline constexpr int kMsgBoxSysClose = 7;  // the system close command

class CMsgBoxWnd : public windowkit::WindowImplBase {
 public:
  static constexpr UINT kAutoCloseTimer = 1201;
  static constexpr UINT kAutoCloseMs = 2000;

  CMsgBoxWnd(std::wstring text1, std::wstring text2, std::wstring title, bool auto_close);
  ~CMsgBoxWnd() override;

  // The live box of that window, else null (tests read what a box shows).
  static CMsgBoxWnd* FromWindow(os::HWND hwnd);

  const std::wstring& text1() const { return text1_; }
  const std::wstring& text2() const { return text2_; }
  const std::wstring& title() const { return title_; }
  bool auto_close() const { return auto_close_; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CMsgBoxClass"; }
  std::wstring GetSkinFile() override { return L"commmsg.xml"; }
  void InitWindow() override;
  void OnClickNamed(const std::wstring& name, gui::CView* sender) override;
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  // Escape closes the box as its "close" button does.
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  std::wstring text1_;
  std::wstring text2_;
  std::wstring title_;
  bool auto_close_;
  int button_set_ = 1;
};

// Shows a box owned by `owner`, centred on it, and waits for its result code.
int ShowMsgBox(os::HWND owner, bool auto_close, const std::wstring& text1,
               const std::wstring& text2, const std::wstring& title);

}  // namespace account
