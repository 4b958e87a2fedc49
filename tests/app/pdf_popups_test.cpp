// The PDF pages' popups over a headless owner with the skin's layouts: the page-range popup
// (a table of ranges, letters refused by the fields, Cancel asks nothing) and the encrypt
// popup (password masked, the boxes as ticked, an answer of false keeps it, Cancel once).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/pdf/choose_page_controller.h"
#include "app/pdf/encode_set_controller.h"
#include "app/pdf/pdf_page_rules.h"
#include "gui/label.h"
#include "platform/window_input.h"
#include "tests/app/popup_test_host.h"

namespace {

using popuptest::PopupHostTest;

// Plays the user in front of the two popups: it clicks views, types keys and reads back field
// texts, labels, visibility and what reached the callbacks. A test shows a popup over the owner
// window, then pumps and paints it so that its views are laid out before the first click. The
// callbacks write into locals of the test by reference and their return value decides whether the
// popup closes, so a popup must be answered while those locals are in scope. TypeInto and
// LabelText are the shared steps for filling a field and reading a label.
class PdfPopupsTest : public PopupHostTest {
 protected:
  // Presses a field and types `text` with the keyboard; the next press elsewhere ends it.
  void TypeInto(const CPopupController& popup, gui::CEdit* edit, const wchar_t* name,
                const std::wstring& text) {
    // The range popup opens with 1 and 12 already in its fields; emptying the field first leaves
    // just the typed characters in it.
    edit->SetText(L"");
    ClickOn(popup, name);
    Pump();
    // The click must have opened the field's edit window, or the typed text has nowhere to go. A
    // failed ASSERT here leaves this helper, not the calling test.
    ASSERT_NE(edit->GetEditWnd(), nullptr);
    ASSERT_TRUE(edit->GetEditWnd()->IsOpen());
    os::input::Text(text);
    Pump();
  }
  // A view that is absent or no label gives "(missing)", which differs from the empty string, so a
  // lost label cannot pass for an empty one.
  static std::wstring LabelText(const CPopupController& popup, const wchar_t* name) {
    auto* label = dynamic_cast<gui::CLabel*>(popup.FindView(name));
    return label != nullptr ? std::wstring(label->GetText()) : L"(missing)";
  }
};

TEST_F(PdfPopupsTest, ThePageRangePopupAcceptsOnlyARangeInsideTheDocument) {
  // The document has pages 1 to 12. 5-2 lies inside it but runs backwards and gets a message of
  // its own. 4294967299 is 2^32 + 3: cut to 32 bits it would read as 3, and 3-3 would be accepted.
  const struct {
    const wchar_t* first;
    const wchar_t* last;
    const wchar_t* error;  // null: accepted
  } cases[] = {
      {L"3", L"3", nullptr},
      {L"1", L"12", nullptr},
      {L"5", L"2", L"不支持倒叙转换，起始页码应小于截止页码"},
      {L"0", L"4", L"请设置页面范围:1-12"},
      {L"2", L"13", L"请设置页面范围:1-12"},
      {L"1", L"123456789012", L"请设置页面范围:1-12"},  // read as the largest, not wrapped
      {L"4294967299", L"4294967299", L"请设置页面范围:1-12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(std::wstring(c.first) + L"-" + c.last));
    std::vector<std::pair<int32_t, int32_t>> asked;
    auto popup = ShowChoosePage(
        Owner(), 1, 12, L"如选择转换该单页，输入n-n即可",
        [&](int32_t first, int32_t last) {
          asked.emplace_back(first, last);
          return true;
        },
        Layout("tf_choose_page.xml"));
    Pump();
    Paint(*popup);
    EXPECT_EQ(popup->GetStartEdit()->GetText(), L"1");
    EXPECT_EQ(popup->GetEndEdit()->GetText(), L"12");
    EXPECT_EQ(LabelText(*popup, L"message"), L"如选择转换该单页，输入n-n即可");
    TypeInto(*popup, popup->GetStartEdit(), L"start-edit", c.first);
    TypeInto(*popup, popup->GetEndEdit(), L"end-edit", c.last);
    ClickOn(*popup, L"ok");
    Pump();
    if (c.error == nullptr) {
      // Comparing the whole vector also proves that the callback ran exactly once.
      EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{
                           {ReadPageNumber(c.first), ReadPageNumber(c.last)}}));
      EXPECT_FALSE(Showing(*popup));
    } else {
      // A refused range stays inside the popup: the error label is filled, the callback is not
      // called, and Cancel still closes without calling it.
      EXPECT_TRUE(asked.empty());
      EXPECT_EQ(LabelText(*popup, L"error"), c.error);
      EXPECT_TRUE(Showing(*popup));
      ClickOn(*popup, L"cancel");
      Pump();
      EXPECT_FALSE(Showing(*popup));
      EXPECT_TRUE(asked.empty());
    }
    Advance(2000);  // the next case's clicks are no double click
  }
}

// The fields drop what is no digit: "a2b," leaves 2 and "x4" leaves 4. 2-4 lies inside 1-5, so OK
// reaches the callback, whose false keeps the popup open until it is closed by hand.
TEST_F(PdfPopupsTest, ThePageFieldsRefuseLettersAndTheMessageIsEmptyWithoutOne) {
  bool asked = false;
  auto popup = ShowChoosePage(
      Owner(), 1, 5, L"",
      [&](int32_t, int32_t) {
        asked = true;
        return false;  // the caller may keep the popup open
      },
      Layout("tf_choose_page.xml"));
  Pump();
  Paint(*popup);
  EXPECT_EQ(LabelText(*popup, L"message"), L"");
  TypeInto(*popup, popup->GetStartEdit(), L"start-edit", L"a2b,");
  TypeInto(*popup, popup->GetEndEdit(), L"end-edit", L"x4");
  ClickOn(*popup, L"ok");
  Pump();
  EXPECT_EQ(popup->GetStartEdit()->GetText(), L"2");
  EXPECT_EQ(popup->GetEndEdit()->GetText(), L"4");
  EXPECT_TRUE(asked);
  EXPECT_TRUE(Showing(*popup));
  ClickOn(*popup, L"close");
  Pump();
  EXPECT_FALSE(Showing(*popup));
}

// OK is pressed twice per pass: first with no password, which the callback answers with false,
// then with one, which closes the popup. Both offers are recorded in order.
TEST_F(PdfPopupsTest, TheEncryptPopupHandsOverThePasswordAndTheBoxes) {
  for (const bool ticked : {true, false}) {
    SCOPED_TRACE(ticked ? "both boxes" : "no box");
    std::vector<std::wstring> offered;
    std::vector<std::pair<bool, bool>> boxes;
    int cancels = 0;
    auto popup = ShowEncodeSet(
        Owner(),
        [&](const std::wstring& password, bool print, bool edit) {
          offered.push_back(password);
          boxes.emplace_back(print, edit);
          return !password.empty();  // an empty password keeps the popup, as the page does
        },
        [&] { ++cancels; }, Layout("pdf_encrypt.xml"));
    Pump();
    Paint(*popup);
    gui::CEdit* edit = popup->GetEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsPassword());
    if (ticked) {
      ClickOn(*popup, L"disablePrint");
      ClickOn(*popup, L"disableEdit");
      Pump();
    }
    ClickOn(*popup, L"ok");
    Pump();
    EXPECT_TRUE(Showing(*popup));
    // Moves the clock on, so that the next press of OK does not pair with the last one as a double
    // click.
    Advance(2000);
    TypeInto(*popup, edit, L"edit", L"s3cret");
    EXPECT_EQ(edit->GetTextLabel()->GetText(), std::wstring(6, gui::CEdit::kPasswordChar));
    ClickOn(*popup, L"ok");
    Pump();
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"", L"s3cret"}));
    // Two equal entries: the refused first OK must not have reset the boxes.
    EXPECT_EQ(boxes, (std::vector<std::pair<bool, bool>>(2, {ticked, ticked})));
    EXPECT_FALSE(Showing(*popup));
    EXPECT_EQ(edit->GetText(), L"");  // forgotten once closed
    EXPECT_EQ(cancels, 0);
  }
}

// The button is clicked twice and OK is then handed to the popup directly, as a hidden popup
// cannot be clicked. Neither the repeat nor the late OK may reach a callback, and the typed
// password is gone afterwards.
TEST_F(PdfPopupsTest, CancellingTheEncryptPopupRunsTheCancelOnceAndNeverOk) {
  for (const wchar_t* button : {L"cancel", L"close"}) {
    SCOPED_TRACE(os::WideToUtf8(button));
    int oks = 0;
    int cancels = 0;
    auto popup = ShowEncodeSet(
        Owner(),
        [&](const std::wstring&, bool, bool) {
          ++oks;
          return true;
        },
        [&] { ++cancels; }, Layout("pdf_encrypt.xml"));
    Pump();
    Paint(*popup);
    TypeInto(*popup, popup->GetEdit(), L"edit", L"abc");
    ClickOn(*popup, button);
    ClickOn(*popup, button);
    Pump();
    popup->OnClick(popup->FindView(L"ok"));  // a click queued before the hide
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(oks, 0);
    EXPECT_FALSE(Showing(*popup));
    EXPECT_EQ(popup->GetEdit()->GetText(), L"");
    Advance(2000);
  }
}

}  // namespace
