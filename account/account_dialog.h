// The base of the module's dialogs: they are made once by the frame window, then only hidden
// and shown again. A hide gives the activation back to the host's window first and, when it
// ends the dialog's work, tells the frame window (kMsgWindowHidden). The system close command hides
// the dialog like its "close" button; maximising is refused.
#pragma once

#include <string>

#include "account/account_messages.h"
#include "components/windowkit/window_impl_base.h"

namespace account {

class CAccountDialog : public windowkit::WindowImplBase {
 public:
  enum class HideNotice { kTellFrame, kSilent };

  explicit CAccountDialog(os::HWND frame) : frame_(frame) {}

  // Creates the dialog hidden, owned by `owner`; 0 on failure.
  os::HWND CreateDialog(os::HWND owner, const wchar_t* name, DWORD ex_style, int width, int height);
  // Centres the dialog on its owner and shows it.
  void ShowCentred();
  void Hide(HideNotice notice);

 protected:
  void PostToFrame(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // A field error: a box owned by the dialog, empty title.
  void Refuse(const std::wstring& text);
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  os::HWND frame() const { return frame_; }

 private:
  os::HWND frame_;
};

// The address checks shared by the dialogs: not empty, then "@" and "." anywhere in it.
// Empty when the address passes, else the text to show.
std::wstring CheckEmail(const std::wstring& email);
// A dialog timer's period divided by the setting [account] test_timer_scale (1 to 1000), so
// that tests run the minute-long countdowns in moments.
UINT ScaledTimerMs(UINT ms);
// The text of a kit edit box; false when the window has no edit box of that name.
bool ReadEditText(const windowkit::WindowImplBase& window, const wchar_t* name, std::wstring& text);
void SetEditText(const windowkit::WindowImplBase& window, const wchar_t* name,
                 const std::wstring& text);
// Blanks (spaces, tabs, line ends) cut from both ends.
std::wstring TrimBlanks(const std::wstring& text);

}  // namespace account
