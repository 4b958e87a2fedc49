// Registration and password reset over the headless window model, against the fake member
// service: the live address tip, the licence gating the button, the confirmation compared
// exactly, the code button's countdown and what frees it, the code check, and every outcome
// of the new password's poll. Timer ticks are delivered by the test.
#include "account/register_wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/reset_password_wnd.h"
#include "components/member/member_sdk.h"
#include "core/text_util.h"
#include "gui/button.h"
#include "gui/label.h"
#include "tests/account/account_dialog_fixture.h"

namespace account {
namespace {

using testing::BoxWatcher;
using testing::Pump;
using testing::Settle;

// The dialogs are opened by posting to the frame, and the windows are then fetched from it, so
// these tests cover the frame's routing as well as the dialogs themselves.
class RegisterWndTest : public testing::AccountDialogTest {
 protected:
  // On a second call the window already exists and the wait ends at once; it is Settle that then
  // gives the posted message time to show the window again. The result may be null, so callers
  // check it before use.
  CRegisterWnd* OpenRegister() {
    os::PostMessage(frame_hwnd_, kMsgShowRegister, 0, 0);
    EXPECT_TRUE(Pump([&] { return frame()->register_window() != nullptr; }));
    Settle();
    return frame()->register_window();
  }
  CResetPasswordWnd* OpenReset() {
    os::PostMessage(frame_hwnd_, kMsgShowReset, 0, 0);
    EXPECT_TRUE(Pump([&] { return frame()->reset_window() != nullptr; }));
    CResetPasswordWnd* wnd = frame()->reset_window();
    // The dialog puts the keyboard into "mail" shortly after it is made; once it has, the
    // keyboard goes back to the dialog, so no open field later overwrites a text set here.
    EXPECT_TRUE(
        Pump([&] { return wnd->GetTimerIds().count(CResetPasswordWnd::kFocusTimer) == 0; }));
    os::SetFocus(wnd->GetHWND());
    Settle();
    return wnd;
  }
  // The "?" tells a missing label, or a control of another type, from a label whose text is empty.
  static std::wstring LabelText(const windowkit::WindowImplBase* window, const wchar_t* name) {
    auto* label = dynamic_cast<gui::CLabel*>(window->FindControl(name));
    return label != nullptr ? label->GetText() : L"?";
  }
  static std::wstring ButtonText(const windowkit::WindowImplBase* window, const wchar_t* name) {
    auto* button = dynamic_cast<gui::CButtonText*>(window->FindControl(name));
    return button != nullptr ? button->GetLabel()->GetText() : L"?";
  }
  // The message is sent and not posted, so the window has handled the tick when this returns.
  // Whole countdowns run this way without waiting for real time.
  static void Tick(const windowkit::WindowImplBase* window, UINT timer) {
    os::SendMessage(window->GetHWND(), os::WM_TIMER, timer, 0);
  }
  // Clicks `button` and waits for the box it raises; its first text.
  static std::wstring BoxFor(const windowkit::WindowImplBase* window, const wchar_t* button) {
    // The watcher must be in place before the click, or the box could appear unseen. If no box
    // comes, the text "(no box)" turns up in the caller's comparison and shows what went wrong.
    BoxWatcher boxes;
    window->FindControl(button)->PostClick();
    if (!Pump([&] { return !boxes.boxes().empty(); })) return L"(no box)";
    Settle();
    return boxes.boxes()[0].text1;
  }
};

TEST_F(RegisterWndTest, TheAddressTipFollowsTheAddress) {
  CRegisterWnd* wnd = OpenRegister();
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(os::GetClassName(wnd->GetHWND()), L"RegisterWnd");
  struct Case {
    const wchar_t* email;
    const wchar_t* tip;
    const wchar_t* image;
  };
  // The first two addresses fail by their form. The last two are well formed and differ in whether
  // the address is already registered.
  const Case cases[] = {{L"", L"邮箱不能为空", L"mailtipno.png"},
                        {L"ann.example.com", L"邮箱不合法", L"mailtipno.png"},
                        {L"ann@example.com", L"邮箱已被注册", L"mailtipno.png"},
                        {L"bea@example.com", L"", L"mailtipok.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
    // The text is in the box before its field opens, which starts from the box's text.
    Box(wnd, L"account_edit")->SetText(c.email);
    Box(wnd, L"account_edit")->SetFocus();
    Settle();
    EXPECT_EQ(wnd->tip_image(), L"") << "the tip is cleared while the address is typed";
    // Moving the keyboard away from the address is what starts the check.
    Box(wnd, L"password_edit")->SetFocus();
    // The wait is on the image because it is set in all four cases. The tip's text would not do:
    // for the free address it is empty, just as it is while typing.
    ASSERT_TRUE(Pump([&] { return wnd->tip_image() == c.image; }));
    EXPECT_EQ(LabelText(wnd, L"mailtip"), c.tip);
    if (*c.tip != L'\0') {
      EXPECT_EQ(dynamic_cast<gui::CLabel*>(wnd->FindControl(L"mailtip"))->GetTextColor(),
                CRegisterWnd::kTipColor);
    }
  }
}

TEST_F(RegisterWndTest, TheLicenceGatesTheButtonAndTheConfirmationMustMatchExactly) {
  CRegisterWnd* wnd = OpenRegister();
  ASSERT_NE(wnd, nullptr);
  gui::CView* agree = wnd->FindControl(L"agree");
  gui::CView* button = wnd->FindControl(L"register");
  EXPECT_TRUE(button->IsEnabled());
  // The licence starts out accepted, as the enabled button above shows, so the test first takes
  // the acceptance away and then gives it back.
  agree->SetSelected(false);
  Settle();
  EXPECT_FALSE(button->IsEnabled());
  agree->SetSelected(true);
  Settle();
  EXPECT_TRUE(button->IsEnabled());

  struct Case {
    const wchar_t* email;
    const wchar_t* pw;
    const wchar_t* again;
    const wchar_t* refusal;
  };
  // Each case passes the checks before the one it is meant to fail. "ABCDEF" differs from the
  // password in case alone and "abcdeg" in its last letter; both have six characters, so it is the
  // comparison that refuses them.
  const Case cases[] = {{L"", L"abcdef", L"abcdef", L"邮箱不能为空！"},
                        {L"bea", L"abcdef", L"abcdef", L"邮箱不合法！"},
                        {L"bea@example.com", L"", L"", L"密码不能为空！"},
                        {L"bea@example.com", L"abcde", L"abcde", L"密码最少为6位！"},
                        {L"bea@example.com", L"abcdef", L"ABCDEF", L"重复密码错误！"},
                        {L"bea@example.com", L"abcdef", L"abcdeg", L"重复密码错误！"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
    Box(wnd, L"account_edit")->SetText(c.email);
    Box(wnd, L"password_edit")->SetText(c.pw);
    Box(wnd, L"ack_edit")->SetText(c.again);
    EXPECT_EQ(BoxFor(wnd, L"register"), c.refusal);
    EXPECT_TRUE(Shown(wnd));
  }
  // The address and password of the last case are still in their boxes, so correcting the
  // confirmation is enough to make the form valid.
  Box(wnd, L"ack_edit")->SetText(L"abcdef");
  EXPECT_EQ(BoxFor(wnd, L"register"), L"注册成功，请前往邮箱激活账户!");
  EXPECT_FALSE(Shown(wnd));
  EXPECT_EQ(host_.hidden.size(), 2u) << "the host hears of this hide twice";
  // Shown again: the boxes and the tip are empty.
  OpenRegister();
  // `wnd` may still be used here because the successful registration hid the window without
  // destroying it.
  EXPECT_EQ(Box(wnd, L"account_edit")->GetText(), L"");
  EXPECT_EQ(Box(wnd, L"ack_edit")->GetText(), L"");
}

TEST_F(RegisterWndTest, TheCodeButtonCountsTheMinuteDownAndIsFreedByFailures) {
  CResetPasswordWnd* wnd = OpenReset();
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(os::GetClassName(wnd->GetHWND()), L"RetrieveWnd");
  EXPECT_EQ(os::GetWindowText(wnd->GetHWND()), L"CRegisterWnd");
  gui::CView* button = wnd->FindControl(L"Verif");
  // The resting text is read from the button before the first tick, so the test does not depend on
  // the skin's wording.
  const std::wstring free_text = ButtonText(wnd, L"Verif");
  // The number shown is the one before the tick is counted: the first tick shows 60, the second 59
  // and the sixtieth 1. The button is still disabled at 1, and it takes the extra tick after the
  // loop to free it.
  for (int tick = 0; tick < CResetPasswordWnd::kCountdownSeconds; ++tick) {
    Tick(wnd, CResetPasswordWnd::kCountdownTimer);
    ASSERT_EQ(ButtonText(wnd, L"Verif"), L"获取验证码(" + std::to_wstring(60 - tick) + L")");
    ASSERT_FALSE(button->IsEnabled());
  }
  Tick(wnd, CResetPasswordWnd::kCountdownTimer);
  EXPECT_TRUE(button->IsEnabled());
  EXPECT_EQ(ButtonText(wnd, L"Verif"), free_text);

  // A failed code request (kMsgAuthCodeFailed) and a network error free it mid-count.
  for (const bool network : {false, true}) {
    // A tick at count 0 starts a new countdown, so no code has to be requested here. Two ticks put
    // the button in the middle of its count.
    Tick(wnd, CResetPasswordWnd::kCountdownTimer);
    Tick(wnd, CResetPasswordWnd::kCountdownTimer);
    EXPECT_FALSE(button->IsEnabled());
    BoxWatcher boxes;
    if (network) {
      // The network error goes to the frame, which has to pass it on to the dialog, while the
      // failed code request goes straight to the dialog's own window.
      os::PostMessage(frame_hwnd_, member::kMsgError, 7, 0);
    } else {
      os::PostMessage(wnd->GetHWND(), kMsgAuthCodeFailed, 0, 0);
    }
    ASSERT_TRUE(Pump([&] { return button->IsEnabled(); }));
    // The count itself must return to 0 along with the button; a leftover count would make the
    // next round start in the middle.
    EXPECT_EQ(wnd->countdown(), 0);
    EXPECT_EQ(ButtonText(wnd, L"Verif"), free_text);
    Settle();
  }
}

TEST_F(RegisterWndTest, TheCodeCheckRefusesThenOpensTheSecondStep) {
  CResetPasswordWnd* wnd = OpenReset();
  ASSERT_NE(wnd, nullptr);
  struct Case {
    const wchar_t* email;
    const wchar_t* code;
    const wchar_t* refusal;
  };
  // The address is checked before the code. The last case has a valid address and so is the one to
  // reach the check for an empty code.
  const Case cases[] = {{L"", L"1234", L"邮箱不能为空！"},
                        {L"a@.", L"1234", L"邮箱不合法！"},  // three characters: too short here
                        {L"ann@example", L"1234", L"邮箱不合法！"},
                        {L"ann@example.com", L"", L"验证码不能为空！"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
    Box(wnd, L"mail")->SetText(c.email);
    Box(wnd, L"Verifcode")->SetText(c.code);
    EXPECT_EQ(BoxFor(wnd, L"resetverf"), c.refusal);
  }
  // A wrong code, then the one mailed.
  Box(wnd, L"mail")->SetText(L"ann@example.com");
  {
    BoxWatcher boxes;
    // A code has to be requested first, so that the service has one for this address to compare
    // with and to hand to the test below.
    wnd->FindControl(L"Verif")->PostClick();
    ASSERT_TRUE(Pump([&] { return !boxes.boxes().empty(); }));
    EXPECT_EQ(boxes.boxes()[0].text1, L"验证码已发送到您的邮箱，请查收！");
  }
  Box(wnd, L"Verifcode")->SetText(L"not-the-code");
  {
    BoxWatcher boxes;
    wnd->FindControl(L"resetverf")->PostClick();
    ASSERT_TRUE(Pump([&] { return !boxes.boxes().empty(); }));
    EXPECT_EQ(boxes.boxes()[0].title, L"验证失败");
    EXPECT_EQ(boxes.boxes()[0].text1, L"验证码错误请重试");
    // The button is disabled while the check runs, and the next attempt clicks it again, so the
    // test waits until it is enabled.
    ASSERT_TRUE(Pump([&] { return wnd->FindControl(L"resetverf")->IsEnabled(); }));
  }
  // The fake service keeps the code as UTF-8, and the box takes wide text.
  Box(wnd, L"Verifcode")->SetText(Utf8ToWide(service_.MailedCode("ann@example.com")));
  wnd->FindControl(L"resetverf")->PostClick();
  ASSERT_TRUE(Pump([&] { return frame()->reset_input_window() != nullptr; }));
  EXPECT_FALSE(Shown(wnd));
  EXPECT_TRUE(Shown(frame()->reset_input_window()));
  // The second step has no address field in this test; the frame carries the address over from the
  // first.
  EXPECT_EQ(frame()->reset_email(), L"ann@example.com");
  EXPECT_TRUE(host_.hidden.empty()) << "a hand-over is no hide";
}

TEST_F(RegisterWndTest, TheNewPasswordsPollEndsByItsOutcome) {
  // The second step is opened directly through the frame, without a code check, since this test is
  // about the poll alone.
  os::PostMessage(frame_hwnd_, kMsgShowResetInput, 0, 0);
  ASSERT_TRUE(Pump([&] { return frame()->reset_input_window() != nullptr; }));
  CResetPasswordInputWnd* wnd = frame()->reset_input_window();
  EXPECT_EQ(os::GetClassName(wnd->GetHWND()), L"ResetPWInput");

  // The same field checks as registration, the confirmation exactly equal.
  struct Refusal {
    const wchar_t* pw;
    const wchar_t* again;
    const wchar_t* text;
  };
  const Refusal refusals[] = {{L"", L"", L"密码不能为空！"},
                              {L"abcde", L"abcde", L"密码最少为6位！"},
                              {L"abcdef", L"abcdeF", L"重复密码错误！"}};
  for (const Refusal& r : refusals) {
    Box(wnd, L"newpw")->SetText(r.pw);
    Box(wnd, L"Verifpw")->SetText(r.again);
    EXPECT_EQ(BoxFor(wnd, L"resetbtn"), r.text);
  }

  // `stays` says whether the dialog is still shown after the box, and `hints_emptied` whether the
  // text planted in "spdpw" is gone.
  struct Outcome {
    ResetResult result;
    const wchar_t* title;
    const wchar_t* text;
    bool stays;
    bool hints_emptied;
  };
  // The three refusals look the same to the user and empty the hint. A missing account and a
  // timeout keep both the dialog and the hint, and success is the one outcome here that hides the
  // dialog.
  const Outcome outcomes[] = {
      {ResetResult::kRefused, L"", L"重置密码失败！", true, true},
      {ResetResult::kRefusedOther, L"", L"重置密码失败！", true, true},
      {ResetResult::kRefusedUnverified, L"", L"重置密码失败！", true, true},
      {ResetResult::kNoAccount, L"重置密码失败", L"邮箱账户不存在！", true, false},
      {ResetResult::kTimedOut, L"重置密码失败", L"重置密码超时，请稍候尝试！", true, false},
      {ResetResult::kDone, L"", L"重置密码成功！", false, false}};
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(::testing::Message() << "result " << static_cast<int>(o.result));
    // Every round starts from a freshly shown dialog, so polls counted in one round do not add up
    // towards the limit in the next.
    wnd->ShowFresh();
    const std::wstring hint = L"hint";
    // The hint is planted after ShowFresh, so if it is missing at the end, handling the outcome
    // removed it.
    dynamic_cast<gui::CLabel*>(wnd->FindControl(L"spdpw"))->SetText(hint);
    BoxWatcher boxes;
    Tick(wnd, CResetPasswordInputWnd::kPollTimer);  // nothing yet: one poll counted
    frame()->SetResetResult(o.result);
    Tick(wnd, CResetPasswordInputWnd::kPollTimer);
    ASSERT_TRUE(Pump([&] { return !boxes.boxes().empty(); }));
    EXPECT_EQ(boxes.boxes()[0].title, o.title);
    EXPECT_EQ(boxes.boxes()[0].text1, o.text);
    // The outcome is used up when it is read. If it stayed in the frame, the next poll would
    // report it a second time.
    EXPECT_EQ(frame()->reset_result(), ResetResult::kPending);
    Settle();
    EXPECT_EQ(Shown(wnd), o.stays);
    EXPECT_EQ(LabelText(wnd, L"spdpw").empty(), o.hints_emptied);
  }

  // No outcome within 150 polls.
  wnd->ShowFresh();
  frame()->SetResetResult(ResetResult::kPending);
  BoxWatcher boxes;
  // The loop includes kMaxPolls itself and so sends 151 ticks: 150 that may pass without a result
  // and one more that gives up.
  for (int poll = 0; poll <= CResetPasswordInputWnd::kMaxPolls; ++poll) {
    Tick(wnd, CResetPasswordInputWnd::kPollTimer);
  }
  ASSERT_TRUE(Pump([&] { return !boxes.boxes().empty(); }));
  EXPECT_EQ(boxes.boxes()[0].title, L"重置密码失败");
  EXPECT_EQ(boxes.boxes()[0].text1, L"重置密码超时！");
  Settle();
  // Giving up after too many polls hides the dialog, unlike the kTimedOut outcome above, which
  // leaves it open for another try.
  EXPECT_FALSE(Shown(wnd));
}

TEST(DialogTimerScaleTest, TheSettingDividesThePeriods) {
  struct Case {
    const char* setting;
    UINT countdown_ms;
  };
  // A scale of 100 turns 1000 ms into 10. Dividing by 99999 would give 0 in whole numbers, so the
  // period is held at 1 ms at least. An empty setting, 0 and a word leave the period as it is.
  const Case cases[] = {{"", 1000},
                        {"test_timer_scale=1\n", 1000},
                        {"test_timer_scale=100\n", 10},
                        {"test_timer_scale=0\n", 1000},
                        {"test_timer_scale=99999\n", 1},
                        {"test_timer_scale=many\n", 1000}};
  for (const Case& c : cases) {
    testenv::WriteFile(testenv::Root() / "config" / "kelmoria.ini",
                       std::string("[account]\n") + c.setting);
    // The configuration must be read again after each write, or ScaledTimerMs would go on using
    // the setting of the case before.
    utils::AppConfig::Reload();
    EXPECT_EQ(ScaledTimerMs(1000), c.countdown_ms) << c.setting;
  }
  utils::AppConfig::Reload();
}

}  // namespace
}  // namespace account
