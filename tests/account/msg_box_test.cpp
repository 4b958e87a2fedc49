// The message box: its result codes, its texts' alignment, centring on its owner and the
// self-closing box, over the headless window model.
#include "account/msg_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/gui_app.h"
#include "gui/label.h"
#include "platform/window.h"
#include "tests/account/account_test_util.h"

namespace account {
namespace {

using testing::BoxWatcher;
using testing::SeenBox;

// Each test gets its own application object and a plain visible owner window. The owner's fixed
// place and size give the centring test its numbers.
class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<GuiApp>(nullptr, L"msgbox-test");
    windowkit::SetResourcePath(testing::SkinFolder());
    os::WNDCLASS wc;
    wc.lpfnWndProc = &os::DefWindowProc;
    wc.lpszClassName = L"MsgBoxTestOwner";
    os::RegisterClass(&wc);
    owner_ = os::CreateWindowEx(0, L"MsgBoxTestOwner", L"owner", os::WS_POPUP | os::WS_VISIBLE, 200,
                                150, 700, 500, 0, nullptr);
  }
  // The owner window goes first, while the application object still exists, in the reverse order
  // of SetUp.
  void TearDown() override {
    os::DestroyWindow(owner_);
    app_.reset();
  }

  std::unique_ptr<GuiApp> app_;
  os::HWND owner_ = 0;
};

// ShowMsgBox returns only when the box has been closed, so the watcher must exist before the call
// and do the closing from inside it. The callback's result names the control to click.
TEST_F(MsgBoxTest, EachWayOfClosingGivesItsCode) {
  struct Case {
    const wchar_t* click;  // a control, or "sys" for the system close command
    int code;
  };
  for (const Case& c :
       {Case{L"btnok", kMsgBoxOk}, Case{L"close", kMsgBoxClosed}, Case{L"btnok2", kMsgBoxOk2},
        Case{L"btncancel", kMsgBoxCancel}, Case{L"sys", kMsgBoxSysClose}}) {
    SCOPED_TRACE(c.click);
    BoxWatcher watcher([&](const SeenBox&) -> std::wstring {
      // The system close has no control to click. The callback posts the commands to the box
      // itself and returns an empty name, so the watcher clicks nothing.
      if (std::wstring(c.click) != L"sys") return c.click;
      const os::HWND box = os::FindWindowOfThisProcess(L"CMsgBoxClass", L"CMsgBox");
      // If maximizing closed the box or changed its result, the code compared below would differ
      // from kMsgBoxSysClose.
      os::PostMessage(box, os::WM_SYSCOMMAND, os::SC_MAXIMIZE, 0);  // refused
      os::PostMessage(box, os::WM_SYSCOMMAND, os::SC_CLOSE, 0);
      return L"";
    });
    EXPECT_EQ(ShowMsgBox(owner_, false, L"正文", L"", L"标题"), c.code);
    ASSERT_EQ(watcher.boxes().size(), 1u);
    EXPECT_EQ(watcher.boxes()[0].title, L"标题");
    EXPECT_TRUE(os::IsWindowEnabled(owner_)) << "the owner is enabled again";
  }
}

TEST_F(MsgBoxTest, ABoxIsCentredOnItsOwnerAndCentresALoneText) {
  struct Case {
    const wchar_t* text2;
    int align;
  };
  for (const Case& c :
       {Case{L"", gui::CLabel::kAlignCenter}, Case{L"详情", gui::CLabel::kAlignLeft}}) {
    // The value -1 stays if the label is not found, so a missing "tip1" does not pass unnoticed.
    int align = -1;
    std::wstring tip2;
    // The alignment has to be read in the callback, while the box is still open; after ShowMsgBox
    // returns there is no window left to ask.
    BoxWatcher watcher([&](const SeenBox&) {
      const os::HWND hwnd = os::FindWindowOfThisProcess(L"CMsgBoxClass", L"CMsgBox");
      CMsgBoxWnd* box = CMsgBoxWnd::FromWindow(hwnd);
      auto* tip1 = dynamic_cast<gui::CLabel*>(box->FindControl(L"tip1"));
      if (tip1 != nullptr) align = tip1->GetAlignment();
      return std::wstring(L"btnok");
    });
    ShowMsgBox(owner_, false, L"正文", c.text2, L"");
    ASSERT_EQ(watcher.boxes().size(), 1u);
    const os::RECT r = watcher.boxes()[0].rect;
    EXPECT_EQ(r.right - r.left, 350);
    EXPECT_EQ(r.bottom - r.top, 200);
    // The owner starts at (200, 150) and measures 700 x 500, so the centre must be (550, 400).
    EXPECT_EQ((r.left + r.right) / 2, 200 + 700 / 2);
    EXPECT_EQ((r.top + r.bottom) / 2, 150 + 500 / 2);
    EXPECT_EQ(align, c.align);
  }
}

// With nothing clicked, the call can return only because the box closes itself. A box that ignored
// the flag would keep this test waiting.
TEST_F(MsgBoxTest, AnAutoClosingBoxClosesItselfWithResultZero) {
  BoxWatcher watcher([](const SeenBox&) { return std::wstring(); });  // leave it open
  EXPECT_EQ(ShowMsgBox(owner_, true, L"注销成功!", L"", L""), kMsgBoxClosed);
  ASSERT_EQ(watcher.boxes().size(), 1u);
  EXPECT_TRUE(watcher.boxes()[0].auto_close);
}

}  // namespace
}  // namespace account
