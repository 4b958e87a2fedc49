// The framework's text field in a window: a press opens the native field over the text label,
// typing follows into the label, Return ends with a click, Escape without one, the focus
// leaving ends it too; digits-only filtering, the pasted-width budget and the placeholder; a
// password field edits the same way but shows only masks and keeps its text off the clipboard.
#include "gui/edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gui/gui_app.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/clipboard.h"
#include "platform/edit_control.h"
#include "platform/headless/headless.h"
#include "platform/window_backend.h"
#include "tests/gui/view_test_util.h"

namespace gui {
namespace {

class EditFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    app_ = std::make_unique<GuiApp>(nullptr, L"test");
    app_->SetResourceFolder(L"/nonexistent/skin", L"KelmEditWindow");
    os::headless::MoveTo(-1000, -1000);
    window_ = std::make_shared<CWindow>();
    ASSERT_NE(window_->Create(0, 100, 100, 400, 300, L"edit", os::WS_POPUP | os::WS_VISIBLE), 0u);
    os::SetActiveWindow(window_->GetHWND());
    CXMLLoad loader;
    const std::string layout = std::string(R"(<Window>
      <Edit name="field" width="200" height="30" margin-left="20" margin-top="20"
            text-padding="5,4,5,4" placeholder="请输入" placeholder-color="#FF999999"
            font-size="14" text-color="#FF333333" max="20" )") +
                               FieldAttributes() + R"(/>
      <View name="elsewhere" margin-top="200" width="100" height="50"/></Window>)";
    ASSERT_TRUE(loader.LoadWindowFromText(window_.get(), layout));
    edit_ = dynamic_cast<CEdit*>(window_->GetRootView()->FindViewByName(L"field"));
    ASSERT_NE(edit_, nullptr);
    window_->GetRootView()->SetEventHandler(&handler_);
  }
  virtual const char* FieldAttributes() const { return ""; }
  void TearDown() override {
    window_.reset();
    os::headless::PumpMessages();
    os::ReleaseCapture();
    app_.reset();
  }
  void Pump() {
    os::headless::PumpMessages();
    PumpUiQueue();
  }
  // Presses the field (at another place each time, so two presses never make a double
  // click); the press itself posts a click, which the counts below leave out.
  void StartEditing() {
    os::headless::Click(100 + 60 + presses_ * 40, 100 + 35);
    ++presses_;
    Pump();
    ASSERT_NE(edit_->GetEditWnd(), nullptr);
    ASSERT_TRUE(edit_->GetEditWnd()->IsOpen());
    handler_.events.clear();
  }
  int Clicks() const {
    int n = 0;
    for (const auto& e : handler_.events) n += e.view == edit_ && e.kind == kUiEventClick;
    return n;
  }

  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<CWindow> window_;
  CEdit* edit_ = nullptr;
  guitest::RecordingHandler handler_;
  int presses_ = 0;
};

TEST_F(EditFieldTest, PressTypeReturnShowsTheTextAndPostsOneClick) {
  EXPECT_TRUE(edit_->GetPlaceholderLabel()->IsVisible());
  StartEditing();
  const os::HWND native = edit_->GetEditWnd()->GetHWND();
  os::RECT rc;
  os::GetWindowRect(native, &rc);
  EXPECT_EQ(rc.left, 100 + 20 + 5);  // over the text label
  EXPECT_EQ(rc.top, 100 + 20 + 4);
  EXPECT_EQ(rc.right - rc.left, 190);
  EXPECT_EQ(os::GetFocus(), native);
  os::input::Text(L"abc");
  Pump();
  EXPECT_EQ(edit_->GetText(), L"abc");  // the label follows while typing
  EXPECT_FALSE(edit_->GetPlaceholderLabel()->IsVisible());
  EXPECT_EQ(Clicks(), 0);
  os::headless::Type(os::VK_RETURN);
  Pump();
  Pump();
  EXPECT_FALSE(os::IsWindow(native));
  EXPECT_EQ(edit_->GetText(), L"abc");
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(EditFieldTest, EscapeKeepsTheTextWithoutAClickAndTheNextReturnClicksAgain) {
  StartEditing();
  os::input::Text(L"中文");
  Pump();
  os::headless::Type(os::VK_ESCAPE);
  Pump();
  Pump();
  EXPECT_FALSE(edit_->GetEditWnd()->IsOpen());
  EXPECT_EQ(edit_->GetText(), L"中文");
  EXPECT_EQ(Clicks(), 0);
  StartEditing();
  // All text is selected when editing starts: typing replaces it.
  os::input::Text(L"x");
  os::headless::Type(os::VK_RETURN);
  Pump();
  Pump();
  EXPECT_EQ(edit_->GetText(), L"x");
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(EditFieldTest, ClickingElsewhereEndsEditingWithAClick) {
  StartEditing();
  os::input::Text(L"hi");
  Pump();
  os::headless::Click(100 + 50, 100 + 220);
  Pump();
  Pump();
  EXPECT_FALSE(edit_->GetEditWnd()->IsOpen());
  EXPECT_EQ(edit_->GetText(), L"hi");
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(EditFieldTest, DigitsOnlyWithExtraCharacters) {
  edit_->SetDigitsOnly(true);
  edit_->AddAllowedChar(L'-');
  StartEditing();
  os::input::Text(L"1a-2b3");
  os::headless::Type(os::VK_BACK);
  Pump();
  EXPECT_EQ(edit_->GetText(), L"1-2");
}

TEST_F(EditFieldTest, PastedWideTextKeepsHalfTheLimit) {
  StartEditing();
  os::SetClipboardText(std::wstring(30, L'汉'));
  os::SendMessage(edit_->GetEditWnd()->GetHWND(), os::WM_PASTE, 0, 0);
  Pump();
  EXPECT_EQ(edit_->GetText(), std::wstring(10, L'汉'));
  // Narrow characters count half: twenty of them fit in ten units.
  os::SendMessage(edit_->GetEditWnd()->GetHWND(), os::EM_SETSEL, 0, -1);
  os::SetClipboardText(std::wstring(30, L'a'));
  os::SendMessage(edit_->GetEditWnd()->GetHWND(), os::WM_PASTE, 0, 0);
  Pump();
  EXPECT_EQ(edit_->GetText(), std::wstring(20, L'a'));
}

TEST_F(EditFieldTest, ClearingShowsThePlaceholderAgain) {
  edit_->SetText(L"something");
  EXPECT_FALSE(edit_->GetPlaceholderLabel()->IsVisible());
  edit_->SetText(L"");
  EXPECT_TRUE(edit_->GetPlaceholderLabel()->IsVisible());
  EXPECT_EQ(edit_->GetPlaceholderLabel()->GetText(), L"请输入");
  EXPECT_EQ(edit_->GetMaxLength(), 20);
}

TEST_F(EditFieldTest, AFieldDestroyedWhileEditingTakesItsWindowAndClickAlong) {
  StartEditing();
  const os::HWND native = edit_->GetEditWnd()->GetHWND();
  os::input::Text(L"q");
  Pump();
  window_->GetRootView()->RemoveAllChildren();
  edit_ = nullptr;
  Pump();
  EXPECT_FALSE(os::IsWindow(native));
  EXPECT_TRUE(handler_.events.empty());
}

class PasswordFieldTest : public EditFieldTest {
 protected:
  const char* FieldAttributes() const override { return R"(password="true")"; }

  std::wstring Masks(size_t n) const { return std::wstring(n, CEdit::kPasswordChar); }
  // What the native window draws now.
  std::wstring Shown() const {
    os::EditView view;
    if (!os::GetEditView(edit_->GetEditWnd()->GetHWND(), &view)) return L"<closed>";
    return view.shown;
  }
  void Chord(UINT vk, bool shift, bool control) {
    os::input::SetModifiers(shift, control, false);
    os::headless::Type(vk);
    Pump();
    os::input::SetModifiers(false, false, false);
  }
};

TEST_F(PasswordFieldTest, EditsLikeAPlainFieldButShowsOnlyMasks) {
  ASSERT_TRUE(edit_->IsPassword());
  StartEditing();
  os::input::Text(L"secret");
  Pump();
  EXPECT_EQ(Shown(), Masks(6));
  EXPECT_EQ(edit_->GetText(), L"secret");
  EXPECT_EQ(edit_->GetTextLabel()->GetText(), Masks(6));
  EXPECT_FALSE(edit_->GetPlaceholderLabel()->IsVisible());
  // Selection by keys: Shift+Left twice, then typing replaces the selected two.
  Chord(os::VK_LEFT, true, false);
  Chord(os::VK_LEFT, true, false);
  os::input::Text(L"X");
  os::headless::Type(os::VK_BACK);
  os::headless::Type(os::VK_BACK);
  Pump();
  EXPECT_EQ(edit_->GetText(), L"sec");
  // The limit of 20 holds for typed text.
  os::input::Text(std::wstring(30, L'k'));
  Pump();
  EXPECT_EQ(edit_->GetText(), L"sec" + std::wstring(17, L'k'));
  EXPECT_EQ(Shown(), Masks(20));
  os::headless::Type(os::VK_RETURN);
  Pump();
  Pump();
  EXPECT_FALSE(edit_->GetEditWnd()->IsOpen());
  EXPECT_EQ(Clicks(), 1);
  // At rest the label holds the masks; the text is the controller's to read.
  EXPECT_EQ(edit_->GetTextLabel()->GetText(), Masks(20));
  EXPECT_EQ(edit_->GetText(), L"sec" + std::wstring(17, L'k'));
  // Opening again masks the kept text in the native window too.
  StartEditing();
  EXPECT_EQ(Shown(), Masks(20));
  // Clearing shows the placeholder, as in a plain field.
  edit_->SetText(L"");
  EXPECT_TRUE(edit_->GetPlaceholderLabel()->IsVisible());
  EXPECT_EQ(edit_->GetTextLabel()->GetText(), L"");
}

TEST_F(PasswordFieldTest, CopyAndCutLeaveTheClipboardAloneAndPasteWorks) {
  StartEditing();
  os::input::Text(L"hunter2");
  Pump();
  os::SetClipboardText(L"before");
  const os::HWND native = edit_->GetEditWnd()->GetHWND();
  Chord('A', false, true);
  struct Way {
    const char* what;
    std::function<void()> run;
  };
  const Way ways[] = {
      {"Ctrl+C", [&] { Chord('C', false, true); }},
      {"Ctrl+X", [&] { Chord('X', false, true); }},
      {"Ctrl+Insert", [&] { Chord(os::VK_INSERT, false, true); }},
      {"Shift+Delete", [&] { Chord(os::VK_DELETE, true, false); }},
      {"WM_COPY", [&] { os::SendMessage(native, os::WM_COPY, 0, 0); }},
      {"WM_CUT", [&] { os::SendMessage(native, os::WM_CUT, 0, 0); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    way.run();
    Pump();
    EXPECT_EQ(os::GetClipboardText(), L"before");
    EXPECT_EQ(edit_->GetText(), L"hunter2");  // a cut removes nothing either
  }
  // Paste replaces the selection, masked as typed text is.
  os::SetClipboardText(L"pasted");
  Chord('V', false, true);
  EXPECT_EQ(edit_->GetText(), L"pasted");
  EXPECT_EQ(Shown(), Masks(6));
  EXPECT_EQ(edit_->GetTextLabel()->GetText(), Masks(6));
}

TEST_F(PasswordFieldTest, TurningTheMaskOffShowsTheTextAgain) {
  edit_->SetText(L"abc");
  EXPECT_EQ(edit_->GetTextLabel()->GetText(), Masks(3));
  edit_->SetPassword(false);
  EXPECT_EQ(edit_->GetTextLabel()->GetText(), L"abc");
  StartEditing();
  EXPECT_EQ(Shown(), L"abc");
}

}  // namespace
}  // namespace gui
