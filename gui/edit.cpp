/*
 * Edits text in place: a press opens a native child window over the label, and its messages run
 * through HandleMessage to the stock edit procedure, with results reported to the field through
 * the delegate. While the window is open it holds the text, and the field reads it again after
 * each reported change and when focus is lost. Return, Escape and loss of focus all lead to
 * WM_CLOSE, which gives up the focus before forgetting the handle, because the final read needs a
 * live one. The CEditWnd object outlives its windows and serves the next edit.
 */
#include "gui/edit.h"

#include "platform/edit_control.h"

namespace gui {
namespace {

constexpr UINT kCmdRight1 = 0x8016;
constexpr UINT kCmdLeft1 = 0x8017;
constexpr UINT kCmdRight2 = 0x8018;
constexpr UINT kCmdLeft2 = 0x8019;

void RegisterEditWndClass() {
  static const bool registered = [] {
    os::RegisterEditClass();
    os::WNDCLASS wc;
    wc.style = os::CS_DBLCLKS;
    wc.hCursor = os::IDC_IBEAM;
    wc.lpszClassName = CEditWnd::kClassName;
    wc.lpfnWndProc = [](os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      // The object pointer is stored only after CreateWindowEx returns, so messages sent during
      // creation find null here and go to the stock edit procedure. The same holds after closing,
      // when the pointer has been zeroed.
      auto* self = reinterpret_cast<CEditWnd*>(os::GetWindowLongPtr(hwnd, os::GWLP_USERDATA));
      if (self == nullptr || self->GetHWND() != hwnd)
        return os::EditWindowProc(hwnd, msg, wParam, lParam);
      return self->HandleMessage(msg, wParam, lParam);
    };
    return os::RegisterClass(&wc) != FALSE;
  }();
  (void)registered;
}

}  // namespace

os::COLORREF ToColorRef(GUIColor color) {
  // For 0xFF102030 the shifts give red 0x10, green 0x20 and blue 0x30, and RGB packs them with red
  // lowest: 0x00302010.
  return os::RGB(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                 static_cast<int>(color & 0xFF));
}

CEditWnd::~CEditWnd() {
  // Destroying the window can send it more messages, such as the loss of focus. Clearing the
  // delegate and then the stored pointer keeps them away from the field and from this
  // half-destroyed object.
  delegate_ = nullptr;
  if (IsOpen()) {
    os::SetWindowLongPtr(hwnd_, os::GWLP_USERDATA, 0);
    os::DestroyWindow(hwnd_);
  }
  if (brush_ != 0) os::DeleteObject(brush_);
}

os::HWND CEditWnd::Create(os::HWND parent, DWORD style) {
  RegisterEditWndClass();
  hwnd_ = os::CreateWindowEx(0, kClassName, L"", style, 0, 0, 1, 1, parent, nullptr);
  if (hwnd_ != 0)
    os::SetWindowLongPtr(hwnd_, os::GWLP_USERDATA, reinterpret_cast<os::LONG_PTR>(this));
  return hwnd_;
}

std::wstring CEditWnd::GetText() const { return IsOpen() ? os::GetWindowText(hwnd_) : L""; }

void CEditWnd::SetBkColor(GUIColor color) {
  // background_ starts as 0, so the colour alone cannot tell a first call with 0 from a repeat;
  // the brush test lets that call build its brush.
  if (color == background_ && brush_ != 0) return;
  background_ = color;
  if (brush_ != 0) os::DeleteObject(brush_);
  brush_ = os::CreateSolidBrush(ToColorRef(color));
  if (IsOpen()) {
    os::SendMessage(hwnd_, kMsgSetBkColor, 1, static_cast<LPARAM>(color));
    Repaint();
  }
}

void CEditWnd::Repaint() {
  if (IsOpen()) os::InvalidateRect(hwnd_, nullptr, TRUE);
}

LRESULT CEditWnd::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
  return os::EditWindowProc(hwnd_, msg, wParam, lParam);
}

void CEditWnd::LimitPastedWidth() {
  const int limit = static_cast<int>(Default(os::EM_GETLIMITTEXT, 0, 0));
  const int half = limit / 2;
  std::wstring text = os::GetWindowText(hwnd_);
  // Each character adds at most one unit, so a text with fewer characters than the budget cannot
  // reach it. A limit of 8 gives a budget of 4 units, filled by eight narrow characters or four
  // wide ones.
  if (half <= 0 || static_cast<int>(text.size()) < half) return;
  // A wide character takes a whole unit, two narrow ones share one.
  int units = 0;
  int narrow = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool wide = text[i] >= 256;
    if (!wide) ++narrow;
    // A narrow character counts when it completes a pair, even if wide ones stand between the two.
    // With a budget of 2, two narrow characters and a wide one bring the count to 0, 1 and 2, so
    // the text is cut after the third.
    if (wide || narrow % 2 == 0) ++units;
    if (units >= half) {
      text.resize(i + 1);
      os::SetWindowText(hwnd_, text.c_str());
      Default(os::EM_SETSEL, text.size(), text.size());
      return;
    }
  }
}

LRESULT CEditWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case os::WM_KILLFOCUS:
      // Posted, not sent, so the window finishes this message before it is destroyed. OnEditEnd
      // can still read the text, since hwnd_ stays set until WM_CLOSE is handled.
      os::PostMessage(hwnd_, os::WM_CLOSE, 0, 0);
      if (delegate_ != nullptr) delegate_->OnEditEnd(this);
      return Default(msg, wParam, lParam);
    case os::WM_KEYDOWN:
    case os::WM_KEYUP: {
      const LRESULT result = Default(msg, wParam, lParam);
      Repaint();
      if (delegate_ != nullptr) delegate_->OnTextChanged(this);
      return result;
    }
    case os::WM_CHAR: {
      const auto c = static_cast<wchar_t>(wParam);
      if (c == L'\r') {
        if (delegate_ != nullptr) delegate_->OnReturn(this);
        return 0;
      }
      if (c == 27) {
        if (delegate_ != nullptr) delegate_->OnEscape(this);
        return 0;
      }
      if (c == L'\t') return 0;
      if (delegate_ != nullptr && delegate_->IsCharRejected(this, c)) return 0;
      const LRESULT result = Default(msg, wParam, lParam);
      // Text composed by an input method arrives without key messages.
      if (delegate_ != nullptr) delegate_->OnTextChanged(this);
      return result;
    }
    case os::WM_COMMAND:
      if (lParam != 0) return Default(msg, wParam, lParam);
      switch (os::LOWORD(wParam)) {
        case kCmdRight1:
        case kCmdRight2:
          // Calling the handler directly gives the caret move the same repaint and delegate report
          // as a real key press.
          HandleMessage(os::WM_KEYDOWN, os::VK_RIGHT, 0);
          break;
        case kCmdLeft1:
        case kCmdLeft2:
          HandleMessage(os::WM_KEYDOWN, os::VK_LEFT, 0);
          break;
        default:
          break;
      }
      return 1;
    case os::WM_CTLCOLOREDIT:
    case os::WM_CTLCOLORSTATIC: {
      const auto hdc = reinterpret_cast<os::HDC>(wParam);
      os::SetTextColor(hdc, ToColorRef(text_color_));
      os::SetBkMode(hdc, os::TRANSPARENT);
      return static_cast<LRESULT>(brush_);
    }
    case os::WM_CUT:
    case os::WM_CLEAR: {
      const LRESULT result = Default(msg, wParam, lParam);
      Repaint();
      return result;
    }
    case os::WM_PASTE: {
      const LRESULT result = Default(msg, wParam, lParam);
      LimitPastedWidth();
      Repaint();
      if (delegate_ != nullptr) delegate_->OnTextChanged(this);
      return result;
    }
    case os::WM_CLOSE: {
      // Closing takes the focus away first, so the field always hears that editing ended.
      if (os::GetFocus() == hwnd_) os::SetFocus(os::GetParent(hwnd_));
      // The object lets go of the window before the edit procedure destroys it, hence the local
      // copy. Messages sent during the destruction then bypass HandleMessage, and IsOpen is
      // already false.
      const os::HWND hwnd = hwnd_;
      os::SetWindowLongPtr(hwnd, os::GWLP_USERDATA, 0);
      hwnd_ = 0;
      return os::EditWindowProc(hwnd, msg, wParam, lParam);
    }
    default:
      return Default(msg, wParam, lParam);
  }
}

CEdit::CEdit() : text_label_(std::make_shared<CLabel>()), placeholder_(std::make_shared<CLabel>()) {
  for (const auto& label : {text_label_, placeholder_}) {
    label->GetLayout().align_h = LayoutParams::kAlignStretch;
    label->GetLayout().align_v = LayoutParams::kAlignStretch;
    AddChild(label);
  }
  SetMouseEnabled(true);
  SetBackgroundColor(0xFFFFFFFFu);
}

CEdit::~CEdit() {
  // The native window uses font_, so it has to go before the font is deleted.
  edit_.reset();
  if (font_ != 0) os::DeleteObject(font_);
}

void CEdit::SetText(std::wstring_view text) {
  text_ = text;
  text_label_->SetText(password_ ? std::wstring(text_.size(), kPasswordChar) : text_);
  placeholder_->SetVisible(text_.empty());
}

void CEdit::SetPassword(bool password) {
  if (password == password_) return;
  password_ = password;
  // SetText assigns to text_ from a view, so it gets a copy instead of a view of the string being
  // overwritten.
  SetText(std::wstring(text_));
}

void CEdit::OnLButtonDown(int x, int y) {
  CFrame::OnLButtonDown(x, y);
  BeginEdit();
}

os::HFONT CEdit::Font() {
  if (font_ == 0) {
    IGUIFont* font = text_label_->GetFont();
    font_ = os::CreateFontW(static_cast<int>(font->GetSize()), 0, 0, 0, os::FW_NORMAL, 0, 0, 0,
                            os::DEFAULT_CHARSET, os::OUT_DEFAULT_PRECIS, os::CLIP_DEFAULT_PRECIS,
                            os::DEFAULT_QUALITY, os::FF_SWISS, font->GetName().c_str());
  }
  return font_;
}

void CEdit::BeginEdit() {
  if (!edit_) edit_ = std::make_unique<CEditWnd>(this);
  // A new edit must not inherit the Escape of the last one, which would suppress its click.
  escaped_ = false;
  if (edit_->IsOpen()) return;  // already editing
  const os::HWND parent = GetHWND();
  const DWORD style = os::WS_CHILD | os::ES_AUTOHSCROLL | (password_ ? os::ES_PASSWORD : 0);
  if (parent == 0 || edit_->Create(parent, style) == 0) return;
  const os::HWND hwnd = edit_->GetHWND();
  if (password_) os::SendMessage(hwnd, os::EM_SETPASSWORDCHAR, kPasswordChar, 0);
  if (max_length_ > 0) os::SendMessage(hwnd, os::EM_LIMITTEXT, static_cast<WPARAM>(max_length_), 0);
  os::SendMessage(hwnd, os::WM_SETFONT, Font(), 0);
  edit_->SetBkColor(GetBackgroundColor());
  edit_->SetTextColor(text_label_->GetTextColor());
  os::SetWindowText(hwnd, text_.c_str());
  const Point at =
      text_label_->LocalToWindow(text_label_->GetBounds().x, text_label_->GetBounds().y);
  const Rect& frame = text_label_->GetFrame();
  os::SetWindowPos(hwnd, 0, at.x + offset_x_, at.y + offset_y_, frame.width, frame.height,
                   os::SWP_NOZORDER);
  os::ShowWindow(hwnd, os::SW_SHOWNA);
  os::SetFocus(hwnd);
  os::SendMessage(hwnd, os::EM_SETSEL, 0, static_cast<LPARAM>(-1));
  os::SendMessage(hwnd, os::EM_SCROLLCARET, 0, 0);
}

void CEdit::OnEditEnd(CEditWnd* edit) {
  SetText(edit->GetText());
  // Escape suppresses only the click; the typed text is kept either way.
  if (!escaped_) PostClick();
}

void CEdit::OnTextChanged(CEditWnd* edit) { SetText(edit->GetText()); }

void CEdit::OnReturn(CEditWnd* edit) { os::PostMessage(edit->GetHWND(), os::WM_CLOSE, 0, 0); }

void CEdit::OnEscape(CEditWnd* edit) {
  escaped_ = true;
  os::PostMessage(edit->GetHWND(), os::WM_CLOSE, 0, 0);
}

bool CEdit::IsCharRejected(CEditWnd*, wchar_t c) {
  // Backspace arrives as a character too, and a digits-only field would otherwise refuse it.
  if (c == L'\b') return false;
  if (allowed_.Contains(c)) return false;
  if (!digits_only_) return false;
  return !(c >= L'0' && c <= L'9');
}

}  // namespace gui
