// The sign-in dialog over the headless window model, against the fake member service: the
// field checks in order, the address trimmed and the password sent as typed, Enter in the
// password box, the underlines following the keyboard, and the hand-overs to the frame.
#include "account/login_wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/edit_control.h"
#include "platform/headless/headless.h"
#include "tests/account/account_dialog_fixture.h"

namespace account {
namespace {

using testing::BoxWatcher;
using testing::Pump;
using testing::Settle;
using LoginWndTest = testing::AccountDialogTest;

// The edges are averaged instead of compared one by one, so the test fixes the centre at (400,
// 300) whatever the dialog's size is.
TEST_F(LoginWndTest, TheDialogIsMadeOnceAndCentredOnItsOwner) {
  EXPECT_EQ(os::GetClassName(login_->GetHWND()), L"LoginMainWnd");
  EXPECT_EQ(os::GetWindowText(login_->GetHWND()), L"lgn");
  EXPECT_EQ(os::GetWindow(login_->GetHWND(), os::GW_OWNER), owner_);
  EXPECT_TRUE(Shown());
  os::RECT rect;
  os::GetWindowRect(login_->GetHWND(), &rect);
  EXPECT_EQ((rect.left + rect.right) / 2, 400);
  EXPECT_EQ((rect.top + rect.bottom) / 2, 300);
  // This text is the marker for the end of the test. After the dialog is closed and shown again,
  // the same window pointer and the same text prove that it was hidden and kept, not built anew.
  Fill(L"kept@example.com", L"");
  os::SendMessage(login_->GetHWND(), os::WM_SYSCOMMAND, os::SC_MAXIMIZE, 0);
  EXPECT_FALSE(os::IsZoomed(login_->GetHWND()));
  os::SendMessage(login_->GetHWND(), os::WM_SYSCOMMAND, os::SC_CLOSE, 0);
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(TakeFramePost(kMsgWindowHidden));
  // A posted message is handled later, so the test has to pump until the dialog shows before it
  // looks at the frame's pointer.
  os::PostMessage(frame_hwnd_, kMsgShowLogin, 0, 0);
  ASSERT_TRUE(Pump([&] { return Shown(); }));
  EXPECT_EQ(static_cast<CAccountAPI*>(api_)->frame()->login_window(), login_);
  EXPECT_EQ(Box(L"mail")->GetText(), L"kept@example.com") << "typed texts stay";
}

// The order of the checks is empty address, malformed address, empty password, short password. The
// case with both fields empty pins this down: it must name the address, not the password.
TEST_F(LoginWndTest, FieldChecksStopAtTheFirstFailureAndSendNothing) {
  struct Case {
    const wchar_t* mail;
    const wchar_t* pw;
    const wchar_t* refusal;
  };
  // Three blanks count as a malformed address and not as an empty one. "ann@example" lacks the dot
  // and "ann.example.com" the at sign, while "12345" is one character short of six.
  const Case cases[] = {
      {L"", L"secret1", L"邮箱不能为空！"},
      {L"", L"", L"邮箱不能为空！"},
      {L"   ", L"secret1", L"邮箱不合法！"},  // checked before trimming
      {L"ann@example", L"secret1", L"邮箱不合法！"},
      {L"ann.example.com", L"secret1", L"邮箱不合法！"},
      {L"ann@example.com", L"", L"密码不能为空！"},
      {L"ann@example.com", L"12345", L"密码最少为6位！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
    // A new watcher for each case makes boxes()[0] the box of this case and not one left from the
    // case before.
    BoxWatcher boxes;
    Fill(c.mail, c.pw);
    login_->FindControl(L"maillgn")->PostClick();
    ASSERT_TRUE(Pump([&] { return !boxes.boxes().empty(); }));
    EXPECT_EQ(boxes.boxes()[0].text1, c.refusal);
    EXPECT_EQ(boxes.boxes()[0].title, L"");
    EXPECT_EQ(boxes.boxes()[0].owner, login_->GetHWND());
    // Settling comes before the checks that nothing happened, so that a late hide or a late post
    // to the frame would still be caught.
    Settle();
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(TakeFramePost(kMsgWindowHidden));
  }
  // The list gathers entries over the whole loop, so one look at the end covers every case.
  EXPECT_TRUE(host_.signed_in.empty());
}

TEST_F(LoginWndTest, EnterInThePasswordBoxSignsInWithTheAddressTrimmed) {
  Box(L"mail")->SetText(L"  ann@example.com\t ");
  // Enter in the address box does nothing.
  Box(L"mail")->SetFocus();
  os::headless::Type(os::VK_RETURN);
  Settle();
  EXPECT_TRUE(Shown());
  // Typed text and Enter go to whatever holds the keyboard, so the password box must have the
  // focus before either is sent. The blanks around the password are part of it and must not be
  // trimmed as the address is.
  Box(L"pw")->SetFocus();
  os::input::Text(L" pw of ann ");
  os::headless::Type(os::VK_RETURN);
  ASSERT_TRUE(Pump([&] { return !host_.signed_in.empty(); }));
  EXPECT_FALSE(Shown());
  EXPECT_EQ(host_.signed_in, std::vector<std::wstring>{L"1001"});
  EXPECT_EQ(host_.emails, std::vector<std::wstring>{L"ann@example.com"});
  // One entry means the host hears of the hide once, with the value 0.
  EXPECT_EQ(host_.hidden, std::vector<int>{0});
}

TEST_F(LoginWndTest, AnAcceptedAddressNeedsOnlyAnAtAndADotAnywhere) {
  BoxWatcher boxes;  // the service refuses the unknown member
  // The dot in "a.b@c" stands before the at sign and still passes, and "123456" has exactly the
  // six characters required.
  Fill(L"a.b@c", L"123456");
  login_->FindControl(L"maillgn")->PostClick();
  // The dialog hides as soon as the fields pass, and the refusal arrives later in a box of its
  // own. That is why there are two waits, in this order.
  ASSERT_TRUE(Pump([&] { return !Shown(); }));
  ASSERT_TRUE(Pump([&] { return !boxes.boxes().empty(); }));
  EXPECT_EQ(boxes.boxes()[0].owner, owner_) << "the frame's box for the answer";
  EXPECT_EQ(host_.hidden, std::vector<int>{0});
}

TEST_F(LoginWndTest, UnderlinesFollowTheKeyboard) {
  // The lambda looks the line up anew on each call, so the colour read is the one after the latest
  // focus change. A line without the keyboard has the colour 0.
  const auto line = [&](const wchar_t* name) {
    return login_->FindControl(name)->GetBackgroundColor();
  };
  Box(L"mail")->SetFocus();
  Settle();
  EXPECT_EQ(line(L"line1"), CLoginWnd::kFocusLineColor);
  EXPECT_EQ(line(L"line2"), 0u);
  Box(L"pw")->SetFocus();
  Settle();
  EXPECT_EQ(line(L"line1"), 0u);
  EXPECT_EQ(line(L"line2"), CLoginWnd::kFocusLineColor);
}

TEST_F(LoginWndTest, EachOtherButtonHandsOverWithoutTellingTheHost) {
  struct Case {
    const wchar_t* button;
    UINT message;
  };
  const Case cases[] = {{L"qqlgn", kMsgQqSignIn},
                        {L"wxlgn", kMsgWeChatSignIn},
                        {L"forgotpw", kMsgShowReset},
                        {L"register", kMsgShowRegister}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "button " << (&c - cases));
    // Each click hides the dialog, so it has to be shown again before the next button is tried.
    login_->ShowCentred();
    login_->FindControl(c.button)->PostClick();
    PumpUiQueue();  // the click only: the frame's queue is read here
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(TakeFramePost(c.message));
    EXPECT_FALSE(TakeFramePost(kMsgWindowHidden));
  }
  login_->ShowCentred();
  login_->FindControl(L"close")->PostClick();
  PumpUiQueue();
  EXPECT_FALSE(Shown());
  // Closing does post kMsgWindowHidden, which the four hand-overs above must not do.
  EXPECT_TRUE(TakeFramePost(kMsgWindowHidden));
}

}  // namespace
}  // namespace account
