// A hostile process of the same user against the running Kelmoria: every private message
// number, with an address where a number belongs, sent to every window the program published
// (the main window, the tooltip, the account module's frame and the rest). The program runs
// only the few messages its peers send it, lives on, and answers afterwards; its folders of
// the user's own files are private from the start.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "account/account_messages.h"
#include "e2e/journey_fixture.h"
#include "fakes/hostile_window_peer.h"
#include "gui/window.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "platform/window_channel.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;
using e2e::JourneyTest;

constexpr LPARAM kAddressLike = 0x4141414141;

class HostileWindowPeer : public JourneyTest {};

bool HasClass(const std::vector<fakes::PublishedWindow>& windows, const std::wstring& name) {
  return std::any_of(windows.begin(), windows.end(),
                     [&](const fakes::PublishedWindow& w) { return w.class_name == name; });
}

TEST_F(HostileWindowPeer, EveryPrivateMessageToEveryWindowLeavesTheProgramServing) {
  // Folders of ours that an earlier version left open to others are tightened at start.
  for (const char* sub : {"", "data", "Download"}) fs::create_directories(DataFolder() / sub);
  for (const char* sub : {"", "data", "Download"})
    fs::permissions(DataFolder() / sub, fs::perms(0755));
  ASSERT_NE(Start(), nullptr);
  for (const char* sub : {"", "data", "Download"}) {
    struct stat st {};
    ASSERT_EQ(stat((DataFolder() / sub).c_str(), &st), 0) << sub;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "data folder/" << sub;
  }

  // The tooltip window comes with the first tooltip: the pointer rests on "minimise".
  Step("tooltip");
  const gui::Rect min = ViewRect("main.xml", L"min");
  const xtest::XRect main = MainRect();
  xtest::Motion(dpy(), main.x + min.x + min.width / 2, main.y + min.y + min.height / 2);
  const pid_t pid = main_program()->pid();
  ASSERT_TRUE(WaitFor([&] { return HasClass(fakes::PublishedWindows(pid), L"tooltips_class32"); },
                      "the tooltip window"));

  // What the program's windows take from other processes: the main-window question and the
  // account frame's member-page requests.
  const std::set<UINT> peer_messages = {gui::kMsgQueryMainWindow, account::kMsgShowMemberPage,
                                        account::kMsgForgetMember, account::kMsgShowMemberHome,
                                        account::kMsgShowUserHome};
  const std::vector<fakes::PublishedWindow> windows = fakes::PublishedWindows(pid);
  ASSERT_TRUE(HasClass(windows, L"KelmoriaWindow"));
  for (const fakes::PublishedWindow& w : windows) {
    const std::string what = os::WideToUtf8(w.class_name);
    Step("sweep-" + what);
    const fakes::Sweep sweep = fakes::SweepMessages(pid, w.hwnd, os::internal::kKindSend, WM_USER,
                                                    WM_USER + 0x7FFF, 0, kAddressLike);
    for (const UINT msg : sweep.served) {
      EXPECT_EQ(peer_messages.count(msg), 1u) << what << " ran message " << msg;
    }
    if (w.class_name == L"tooltips_class32") EXPECT_TRUE(sweep.served.empty());
    EXPECT_TRUE(sweep.unanswered.empty())
        << what << ": " << sweep.unanswered.size() << " unanswered, the first "
        << (sweep.unanswered.empty() ? 0 : sweep.unanswered.front());
    LRESULT result = -1;
    ASSERT_TRUE(os::SendMessageTimeout(w.hwnd, WM_NULL, 0, 0, os::SMTO_NORMAL,
                                       os::kRemoteSendTimeoutMs, &result))
        << "the program is gone after the sweep of " << what;
    if (w.class_name == L"KmAccount") {
      // kMsgShowMemberPage brought the member page up, as it does for the outside programs that
      // send it; it goes away again so that the main window can be closed.
      EXPECT_TRUE(os::IsZoomed(w.hwnd));
      os::ShowWindow(w.hwnd, os::SW_HIDE);
    }
  }
  EXPECT_EQ(os::SendMessage(main_hwnd(), gui::kMsgQueryMainWindow, 0, 0), 1);
}

}  // namespace
