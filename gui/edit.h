// gui::CEdit: a text field of the view framework. At rest two labels draw it (the text, and a
// placeholder while the text is empty); a press opens a native EDIT window (gui::CEditWnd)
// exactly over the text label, and closing that window (Return, Escape, loss of focus) copies
// the text back and, unless Escape ended it, posts a click of the field so its controller
// learns that editing finished. A password field keeps its text to itself: at rest its label
// shows one mask character per character, the native window masks too, and its text never
// reaches the clipboard.
#pragma once

#include <memory>
#include <string>

#include "core/safe_array.h"
#include "gui/frame.h"
#include "gui/label.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace gui {

class CEditWnd;

class CEditWndDelegate {
 public:
  virtual ~CEditWndDelegate() = default;
  virtual void OnEditEnd(CEditWnd* edit) = 0;
  virtual void OnTextChanged(CEditWnd* edit) = 0;
  virtual void OnReturn(CEditWnd* edit) = 0;
  virtual void OnEscape(CEditWnd* edit) = 0;
  virtual bool IsCharRejected(CEditWnd* edit, wchar_t c) = 0;
};

// The native single-line field, a window of its own class built on "EDIT".
class CEditWnd {
 public:
  static constexpr const wchar_t* kClassName = L"KelmEdit";
  // The field's colour message (a RichEdit-style background request).
  static constexpr UINT kMsgSetBkColor = 0x443;

  explicit CEditWnd(CEditWndDelegate* delegate) : delegate_(delegate) {}
  ~CEditWnd();
  CEditWnd(const CEditWnd&) = delete;
  CEditWnd& operator=(const CEditWnd&) = delete;

  // A child of `parent` with `style`; 0 on failure.
  os::HWND Create(os::HWND parent, DWORD style);
  os::HWND GetHWND() const { return hwnd_; }
  bool IsOpen() const { return hwnd_ != 0 && os::IsWindow(hwnd_); }
  std::wstring GetText() const;
  void SetBkColor(GUIColor color);
  void SetTextColor(GUIColor color) { text_color_ = color; }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT WindowProc(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);
  void Repaint();
  // Cuts a pasted text so that it fits the field's width budget.
  void LimitPastedWidth();

  CEditWndDelegate* delegate_;
  os::HWND hwnd_ = 0;
  GUIColor background_ = 0;
  os::HBRUSH brush_ = 0;
  GUIColor text_color_ = 0xFF000000u;
};

// ARGB to a GDI colour: alpha dropped, red and blue swapped.
os::COLORREF ToColorRef(GUIColor color);

class CEdit : public CFrame, public CEditWndDelegate {
 public:
  KELM_VIEW_CLASS(L"Edit", CFrame)
  // What a password field shows for each character, at rest and while typed.
  static constexpr wchar_t kPasswordChar = L'\u25CF';

  CEdit();
  ~CEdit() override;

  void OnLButtonDown(int x, int y) override;

  void OnEditEnd(CEditWnd* edit) override;
  void OnTextChanged(CEditWnd* edit) override;
  void OnReturn(CEditWnd* edit) override;
  void OnEscape(CEditWnd* edit) override;
  bool IsCharRejected(CEditWnd* edit, wchar_t c) override;

  void SetText(std::wstring_view text);
  // The typed text, also of a password field (whose label holds only the mask).
  const std::wstring& GetText() const { return text_; }
  void BeginEdit();
  void SetDigitsOnly(bool digits_only) { digits_only_ = digits_only; }
  // Masks the text from now on; the next edit opens a masked native window.
  void SetPassword(bool password);
  bool IsPassword() const { return password_; }
  void AddAllowedChar(wchar_t c) { allowed_.Add(c); }
  void SetMaxLength(int max) { max_length_ = max; }
  int GetMaxLength() const { return max_length_; }
  void SetEditOffset(int x, int y) {
    offset_x_ = x;
    offset_y_ = y;
  }
  void SetPlaceholder(std::wstring_view text) { placeholder_->SetText(text); }
  CLabel* GetTextLabel() const { return text_label_.get(); }
  CLabel* GetPlaceholderLabel() const { return placeholder_.get(); }
  CEditWnd* GetEditWnd() const { return edit_.get(); }

 private:
  os::HFONT Font();

  std::wstring text_;
  bool password_ = false;
  int max_length_ = 0;
  os::HFONT font_ = 0;
  std::unique_ptr<CEditWnd> edit_;
  std::shared_ptr<CLabel> text_label_;
  std::shared_ptr<CLabel> placeholder_;
  bool escaped_ = false;
  int offset_x_ = 0;
  int offset_y_ = 0;
  bool digits_only_ = false;
  SafeArray<wchar_t> allowed_;
};

}  // namespace gui
