// The EDIT control over the headless window model: typing (input-method text too), caret and
// selection by keys and mouse, clipboard cut/copy/paste, the length limit, digits-only input,
// password masking, and the colours its parent picks.
#include "platform/edit_control.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/headless/headless.h"
#include "platform/window_backend.h"

namespace os {
namespace {

// Drives an edit control inside a test parent window with synthetic keys, mouse moves and
// messages, then reads back its text, view state, clipboard and pixels. Key and mouse input is
// queued, so the tests pump messages before checking its effect, while SendMessage acts before it
// returns. The parent's window procedure talks to the tests through globals: it logs the control's
// notifications and hands out the colours. The fixture clears the log and makes a new brush and
// parent for each test.
std::vector<WORD> g_notifications;
COLORREF g_parent_text = RGB(0x11, 0x22, 0x33);
HBRUSH g_parent_brush = 0;

LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    // The high word of wParam is the notification code. Codes are kept in order of arrival, so
    // back() is the latest one.
    g_notifications.push_back(HIWORD(wParam));
    return 0;
  }
  // The control asks its parent for colours here, passing its device context in wParam. The
  // returned brush fills the background, and the transparent mode keeps text from painting its own
  // background over it.
  if (msg == WM_CTLCOLOREDIT) {
    SetTextColor(reinterpret_cast<HDC>(wParam), g_parent_text);
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return static_cast<LRESULT>(g_parent_brush);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class EditControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHeadlessScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    RegisterEditClass();
    // SetUp runs for each test but the static initialiser runs once per process, so later tests
    // reuse the registered class and the stored result.
    static bool registered = [] {
      WNDCLASS wc;
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = L"EditTestParent";
      return RegisterClass(&wc) != FALSE;
    }();
    ASSERT_TRUE(registered);
    g_notifications.clear();
    g_parent_brush = CreateSolidBrush(RGB(0xFF, 0xEE, 0xDD));
    parent_ = CreateWindowEx(0, L"EditTestParent", L"p", WS_POPUP | WS_VISIBLE, 100, 100, 400, 200,
                             0, nullptr);
    ASSERT_NE(parent_, 0u);
    SetActiveWindow(parent_);
    font_ = CreateFontW(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Sans");
  }
  void TearDown() override {
    // The window goes first and the queue is drained before the font and brush are deleted,
    // because the control was given the font and its painting uses the brush.
    DestroyWindow(parent_);
    headless::PumpMessages();
    DeleteObject(font_);
    DeleteObject(g_parent_brush);
  }
  // Keys go to the window with the focus, so the new edit takes it before any typing. With the
  // parent at 100,100 and the child at 10,10, the control covers 110 to 310 across and 110 to 134
  // down on the screen; the mouse test relies on this.
  HWND MakeEdit(DWORD style = 0) {
    HWND edit =
        CreateWindowEx(0, kEditClassName, L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | style, 10,
                       10, 200, 24, parent_, nullptr);
    SendMessage(edit, WM_SETFONT, font_, 0);
    SetFocus(edit);
    headless::PumpMessages();
    return edit;
  }
  static void Type(const std::wstring& text) {
    input::Text(text);
    headless::PumpMessages();
  }
  // The modifier is read while the key is handled, so it stays down until then.
  static void Chord(UINT modifier, UINT vk) {
    input::Key(modifier, true);
    headless::Type(vk);
    headless::PumpMessages();
    input::Key(modifier, false);
    headless::PumpMessages();
  }
  static EditView View(HWND edit) {
    EditView view;
    // A fatal assertion needs a function returning void, so a failure is only recorded here and
    // the view is returned as it stands.
    EXPECT_TRUE(GetEditView(edit, &view));
    return view;
  }

  HWND parent_ = 0;
  HFONT font_ = 0;
};

TEST_F(EditControlTest, TypingAndInputMethodTextAndBackspace) {
  HWND edit = MakeEdit();
  Type(L"abc");
  Type(L"中文输入");  // what the input method commits arrives as WM_CHAR too
  EXPECT_EQ(GetWindowText(edit), L"abc中文输入");
  // The caret counts characters, not bytes: three Latin letters and four Chinese ones give 7.
  EXPECT_EQ(View(edit).caret, 7);
  headless::Type(VK_BACK);
  headless::PumpMessages();
  EXPECT_EQ(GetWindowText(edit), L"abc中文输");
  // Return, Escape and Tab are not text.
  headless::Type(VK_RETURN);
  headless::Type(VK_TAB);
  headless::PumpMessages();
  EXPECT_EQ(GetWindowText(edit), L"abc中文输");
  EXPECT_FALSE(g_notifications.empty());
  EXPECT_EQ(g_notifications.back(), EN_CHANGE);
}

TEST_F(EditControlTest, SelectCopyAndPasteWithKeys) {
  HWND edit = MakeEdit();
  Type(L"hello world");
  // The caret is after the eleventh character, so extending to Home selects 0 to 11.
  Chord(VK_SHIFT, VK_HOME);
  EXPECT_EQ(View(edit).selection_start, 0);
  EXPECT_EQ(View(edit).selection_end, 11);
  headless::Type(VK_LEFT);  // collapses to the start
  headless::PumpMessages();
  EXPECT_EQ(View(edit).caret, 0);
  // Shift has to stay down over all five presses and the pump that handles them. From 0 the
  // selection grows to 0 to 5, which is "hello".
  input::Key(VK_SHIFT, true);
  for (int i = 0; i < 5; ++i) headless::Type(VK_RIGHT);
  headless::PumpMessages();
  input::Key(VK_SHIFT, false);
  headless::PumpMessages();
  Chord(VK_CONTROL, 'C');
  EXPECT_EQ(GetClipboardText(), L"hello");
  // End drops the selection and moves the caret to 11. Without it the paste would replace "hello"
  // instead of appending to the text.
  headless::Type(VK_END);
  headless::PumpMessages();
  Chord(VK_CONTROL, 'V');
  EXPECT_EQ(GetWindowText(edit), L"hello worldhello");
  Chord(VK_CONTROL, 'A');
  Chord(VK_CONTROL, 'X');
  EXPECT_EQ(GetWindowText(edit), L"");
  EXPECT_EQ(GetClipboardText(), L"hello worldhello");
  // A pasted text keeps its first line only.
  SetClipboardText(L"one\r\ntwo");
  SendMessage(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(GetWindowText(edit), L"one");
}

TEST_F(EditControlTest, MouseSetsTheCaretAndDragsASelection) {
  HWND edit = MakeEdit();
  Type(L"abcdefghij");
  // The control's left edge is at screen x 110, and y 122 is halfway down its 24 pixel height.
  headless::Click(110 + 1, 122);  // at the left edge: before the first character
  headless::PumpMessages();
  EXPECT_EQ(View(edit).caret, 0);
  headless::MoveTo(110 + 1, 122);
  headless::Press();
  // Screen x 300 is still inside the control but beyond the ten letters, so the selection stops at
  // 10.
  headless::MoveTo(110 + 190, 122);  // past the end of the text
  headless::Release();
  headless::PumpMessages();
  EXPECT_EQ(View(edit).selection_start, 0);
  EXPECT_EQ(View(edit).selection_end, 10);
  // The drag must not leave the mouse captured once the button is up.
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(EditControlTest, LimitDigitsAndSelectionMessages) {
  HWND edit = MakeEdit(ES_NUMBER);
  SendMessage(edit, EM_LIMITTEXT, 4, 0);
  EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 4);
  // The letter and the dash are dropped, so 1, 2, 3 and 4 fill the limit. The 5 then finds no room
  // and brings EN_MAXTEXT.
  Type(L"1a2-345");
  EXPECT_EQ(GetWindowText(edit), L"1234");
  EXPECT_EQ(g_notifications.back(), EN_MAXTEXT);
  SendMessage(edit, EM_SETSEL, 1, 3);
  DWORD start = 0;
  DWORD end = 0;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 3u);
  // The selection covers "23", so replacing it leaves "1" and "4" and room for two characters.
  // Only "98" fits, giving "1984".
  SetClipboardText(L"98765");
  SendMessage(edit, WM_PASTE, 0, 0);  // as much as the limit leaves room for
  EXPECT_EQ(GetWindowText(edit), L"1984");
  // An end of -1 means the end of the text, here 4.
  SendMessage(edit, EM_SETSEL, 0, -1);
  EXPECT_EQ(View(edit).selection_end, 4);
}

TEST_F(EditControlTest, PasswordIsMaskedAndNeverCopied) {
  HWND edit = MakeEdit(ES_PASSWORD);
  Type(L"secret");
  EXPECT_EQ(View(edit).shown, L"******");
  // A known clipboard value shows that neither copy nor cut writes to it. Selecting everything
  // first ensures that both have something to take.
  SetClipboardText(L"before");
  Chord(VK_CONTROL, 'A');
  Chord(VK_CONTROL, 'C');
  Chord(VK_CONTROL, 'X');
  EXPECT_EQ(GetClipboardText(), L"before");
  EXPECT_EQ(GetWindowText(edit), L"secret");
  // A mask character of zero turns masking off; the stored text was never altered.
  SendMessage(edit, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_EQ(View(edit).shown, L"secret");
}

TEST_F(EditControlTest, PaintsWithTheParentsColours) {
  HWND edit = MakeEdit();
  Type(L"x");
  // Painting is forced now so that the surface is current, and the flush below completes pending
  // drawing before the bytes are read directly.
  UpdateWindow(edit);
  cairo_surface_t* surface = GetWindowSurface(edit);
  ASSERT_NE(surface, nullptr);
  cairo_surface_flush(surface);
  const auto* row =
      cairo_image_surface_get_data(surface) + cairo_image_surface_get_stride(surface) * 20;
  // At four bytes a pixel this is x 190 in row 20, far right of the single "x", so it shows plain
  // background. The mask drops the top byte. Cairo keeps red in the high colour byte, so the value
  // reads 0xFFEEDD, whereas a COLORREF holds red lowest.
  const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(row + 190 * 4) & 0xFFFFFF;
  EXPECT_EQ(pixel, 0xFFEEDDu);  // the parent's brush
}

TEST_F(EditControlTest, LongTextScrollsToKeepTheCaretInView) {
  HWND edit = MakeEdit();
  // Eighty wide letters far exceed the 200 pixel control, so the view must scroll to show the
  // caret at the end. Home then has to bring it back to zero.
  Type(std::wstring(80, L'w'));
  EXPECT_GT(View(edit).scroll_x, 0);
  headless::Type(VK_HOME);
  headless::PumpMessages();
  EXPECT_EQ(View(edit).scroll_x, 0);
}

}  // namespace
}  // namespace os
