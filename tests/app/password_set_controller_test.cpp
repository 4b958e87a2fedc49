// The PDF password popup over a headless owner, with the skin's layout: the file's name shows,
// the typed text goes to the caller (also when empty), a refusal keeps the popup with the
// text kept and masked in its pixels, Cancel and close run the cancel callback alone, and
// a double click asks once.
#include "app/common/password_set_controller.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/label.h"
#include "platform/clipboard.h"
#include "platform/window_input.h"
#include "support/test_env.h"
#include "tests/app/popup_test_host.h"

namespace {

using popuptest::PixelAt;
using popuptest::PopupHostTest;

// The caller's side: it records every password it is offered and answers from a script
// (accept when the script runs out).
struct Caller {
  std::vector<std::wstring> offered;
  std::vector<bool> answers;
  int cancels = 0;
  CPasswordSetController::OkCallback Ok() {
    return [this](const std::wstring& password) {
      offered.push_back(password);
      const size_t i = offered.size() - 1;
      return i < answers.size() ? answers[i] : true;
    };
  }
  std::function<void()> Cancel() {
    return [this] { ++cancels; };
  }
};

class PasswordSetTest : public PopupHostTest {
 protected:
  CPopupHandle<CPasswordSetController> Show(Caller& caller, const std::wstring& file) {
    auto popup =
        ShowPasswordSet(Owner(), file, caller.Ok(), caller.Cancel(), Layout("pdf_decrypt.xml"));
    Pump();
    Paint(*popup);
    return popup;
  }
  // Presses the field and types `text` with the keyboard.
  void TypeInto(const CPasswordSetController& popup, const std::wstring& text) {
    ClickOn(popup, L"edit");
    Pump();
    ASSERT_NE(popup.GetEdit()->GetEditWnd(), nullptr);
    ASSERT_TRUE(popup.GetEdit()->GetEditWnd()->IsOpen());
    os::input::Text(text);
    Pump();
  }
  // The pixels of the field's text, 0xRRGGBB row by row.
  static std::vector<std::uint32_t> FieldPixels(const CPasswordSetController& popup) {
    Paint(popup);
    const gui::CView* label = popup.GetEdit()->GetTextLabel();
    const gui::Point at = label->LocalToWindow(0, 0);
    cairo_surface_t* surface = os::GetWindowSurface(popup.GetHWND());
    std::vector<std::uint32_t> pixels;
    for (int y = at.y; y < at.y + label->GetFrame().height; ++y)
      for (int x = at.x; x < at.x + label->GetFrame().width; ++x)
        pixels.push_back(PixelAt(surface, x, y));
    return pixels;
  }
};

TEST_F(PasswordSetTest, AnEmptyOkReachesTheCallerAndTheFileNameShows) {
  Caller caller;
  auto popup = Show(caller, L"合同 2024.pdf");
  auto* file = dynamic_cast<gui::CLabel*>(popup->FindView(L"file"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetText(), L"合同 2024.pdf");
  ClickOn(*popup, L"ok");
  Pump();
  EXPECT_EQ(caller.offered, (std::vector<std::wstring>{L""}));
  EXPECT_EQ(caller.cancels, 0);
  EXPECT_FALSE(Showing(*popup));
  EXPECT_EQ(os::GetActiveWindow(), Owner());
}

TEST_F(PasswordSetTest, ARefusalKeepsThePopupWithTheTextKeptAndMasked) {
  Caller caller;
  caller.answers = {false};
  auto popup = Show(caller, L"a.pdf");
  TypeInto(*popup, L"secret");
  ClickOn(*popup, L"ok");  // the press ends editing, the click asks the caller
  Pump();
  ASSERT_EQ(caller.offered, (std::vector<std::wstring>{L"secret"}));
  EXPECT_TRUE(Showing(*popup));
  gui::CEdit* edit = popup->GetEdit();
  EXPECT_FALSE(edit->GetEditWnd()->IsOpen());
  EXPECT_EQ(edit->GetText(), L"secret");
  EXPECT_EQ(edit->GetTextLabel()->GetText(), std::wstring(6, gui::CEdit::kPasswordChar));
  // The field's pixels are those of six masks, not those of the letters.
  const std::vector<std::uint32_t> shown = FieldPixels(*popup);
  edit->SetPassword(false);
  edit->SetText(std::wstring(6, gui::CEdit::kPasswordChar));
  const std::vector<std::uint32_t> masks = FieldPixels(*popup);
  edit->SetText(L"secret");
  const std::vector<std::uint32_t> letters = FieldPixels(*popup);
  edit->SetPassword(true);
  EXPECT_EQ(shown, masks);
  EXPECT_NE(shown, letters);
  EXPECT_NE(masks, std::vector<std::uint32_t>(masks.size(), masks.front()));  // something drew
  // No title and no clipboard learns it.
  EXPECT_EQ(os::GetWindowText(popup->GetHWND()).find(L"secret"), std::wstring::npos);
  EXPECT_EQ(os::GetClipboardText().find(L"secret"), std::wstring::npos);

  // The second try, a while later (not a double click), is accepted: the popup closes and
  // forgets the text.
  Advance(2000);
  ClickOn(*popup, L"ok");
  Pump();
  EXPECT_EQ(caller.offered, (std::vector<std::wstring>{L"secret", L"secret"}));
  EXPECT_FALSE(Showing(*popup));
  EXPECT_EQ(edit->GetText(), L"");
  EXPECT_EQ(caller.cancels, 0);
}

TEST_F(PasswordSetTest, CancelAndCloseRunTheCancelCallbackOnceAndNeverOk) {
  for (const wchar_t* button : {L"cancel", L"close"}) {
    SCOPED_TRACE(os::WideToUtf8(button));
    Caller caller;
    auto popup = Show(caller, L"a.pdf");
    TypeInto(*popup, L"abc");
    ClickOn(*popup, button);
    ClickOn(*popup, button);
    Pump();
    popup->OnClick(popup->FindView(L"ok"));  // a click queued before the hide
    EXPECT_EQ(caller.cancels, 1);
    EXPECT_TRUE(caller.offered.empty());
    EXPECT_FALSE(Showing(*popup));
    EXPECT_EQ(popup->GetEdit()->GetText(), L"");
  }
}

TEST_F(PasswordSetTest, ADoubleClickOnOkAsksOnce) {
  Caller caller;
  auto popup = Show(caller, L"a.pdf");
  ClickOn(*popup, L"ok");
  ClickOn(*popup, L"ok");
  Pump();
  popup->OnClick(popup->FindView(L"ok"));
  EXPECT_EQ(caller.offered.size(), 1u);
  EXPECT_EQ(caller.cancels, 0);
}

// A caller that asks again from inside its answer (a message box that pumps) is not asked
// twice at once.
TEST_F(PasswordSetTest, AnOkWhileTheCallerDecidesIsDropped) {
  CPopupHandle<CPasswordSetController> popup;
  int asked = 0;
  popup = ShowPasswordSet(
      Owner(), L"a.pdf",
      [&](const std::wstring&) {
        ++asked;
        popup->OnClick(popup->FindView(L"ok"));
        return false;
      },
      {}, Layout("pdf_decrypt.xml"));
  popup->OnClick(popup->FindView(L"ok"));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Showing(*popup));
  popup->OnCancel();
}

// A "frame" in a window of its own reports its buttons to the popup too.
TEST_F(PasswordSetTest, AFrameInASubWindowReportsToThePopup) {
  const auto file = testenv::MakeDir("skin") / "pdf_decrypt.xml";
  testenv::WriteFile(file, R"(<Window bkcolor="#66000000">
    <Window name="host" width="300" height="150" align="center">
      <Frame name="frame" bkcolor="#FFFFFFFF">
        <Label name="file" width="200" height="20"/>
        <Edit name="edit" width="200" height="30" margin-top="40" password="true"/>
        <Button name="ok" width="60" height="30" align="right-bottom"/>
      </Frame>
    </Window></Window>)");
  Caller caller;
  auto popup = ShowPasswordSet(Owner(), L"b.pdf", caller.Ok(), caller.Cancel(),
                               os::Utf8ToWide(file.string()));
  gui::CView* ok = popup->FindView(L"ok");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(ok->GetWindow(), popup->GetWindowPtr());
  EXPECT_EQ(ok->GetWindow()->GetRootView()->GetOwnEventHandler(), popup.get());
  popup->OnClick(ok);
  EXPECT_EQ(caller.offered.size(), 1u);
  EXPECT_FALSE(Showing(*popup));
}

}  // namespace
