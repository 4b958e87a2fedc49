// Windows of another process: found by class, sent messages with results and WM_COPYDATA,
// and no longer windows once their process ended.
#include <gtest/gtest.h>

#include <string>

#include "platform/text_codec.h"
#include "platform/window.h"
#include "window_peer_process.h"

namespace os {
namespace {

LRESULT AnswerTen(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return msg == 0x2405 ? 10 : DefWindowProc(hwnd, msg, wp, lp);
}

TEST(WindowIpcTest, FindSendCopyDataAndGone) {
  Peer peer;
  const HWND printed = peer.Start();
  ASSERT_NE(printed, 0u);
  const HWND h = FindWindow(L"KelmoriaWindow", nullptr);
  EXPECT_EQ(h, printed);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_EQ(GetClassName(h), L"KelmoriaWindow");
  EXPECT_EQ(GetWindowText(h), L"peer");
  EXPECT_EQ(SendMessage(h, 0x2403, 0, 0), 1);

  const std::wstring text = Utf8ToWide(kText);
  const std::string utf16 = WideToUtf16LE(text + L'\0');
  COPYDATASTRUCT cds{0, static_cast<DWORD>(2 * text.size() + 2), utf16.data()};
  EXPECT_EQ(SendMessage(h, WM_COPYDATA, 1, reinterpret_cast<LPARAM>(&cds)), 1);

  // The peer asks this thread back while it waits for the answer.
  WNDCLASS wc;
  wc.lpfnWndProc = AnswerTen;
  wc.lpszClassName = L"IpcTestWindow";
  RegisterClass(&wc);
  AcceptFromOtherProcesses(L"IpcTestWindow", {0x2405});
  HWND mine = CreateWindowEx(0, L"IpcTestWindow", L"", WS_POPUP, 0, 0, 10, 10, 0, nullptr);
  EXPECT_EQ(SendMessage(h, 0x2404, mine, 0), 11);
  EXPECT_EQ(FindWindow(L"IpcTestWindow", nullptr), mine);
  EXPECT_EQ(GetWindow(h, GW_HWNDNEXT), mine);  // creation order

  // Brought to the front from here, as a second instance does.
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(h));
  SendMessage(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(h));
  SendMessage(h, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_FALSE(IsZoomed(h));
  EXPECT_TRUE(SetForegroundWindow(h));

  EXPECT_TRUE(PostMessage(h, WM_CLOSE, 0, 0));
  EXPECT_EQ(peer.Wait(), 0);  // the peer checked the text
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWindow(L"KelmoriaWindow", nullptr), 0u);
  EXPECT_EQ(SendMessage(h, 0x2403, 0, 0), 0);
  EXPECT_FALSE(IsWindowVisible(h));
  DestroyWindow(mine);
}

TEST(WindowIpcTest, AKilledProcessLeavesNoWindow) {
  Peer peer;
  const HWND h = peer.Start();
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(IsWindow(h));
  peer.Kill();
  peer.Wait();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWindow(L"KelmoriaWindow", nullptr), 0u);
  EXPECT_FALSE(PostMessage(h, WM_CLOSE, 0, 0));
}

}  // namespace
}  // namespace os
