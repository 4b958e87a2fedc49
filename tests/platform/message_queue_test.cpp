// The per-thread queue as the UI thread's one loop: GLib sources, thread messages and timers
// are all served by GetMessage.
#include "platform/message_queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/event.h"
#include "platform/thread.h"
#include "platform/thread_queue.h"
#include "platform/window.h"

namespace os {
namespace {

TEST(MessageQueueTest, GetMessageServesGlibThreadMessagesAndTimers) {
  Event ready(true, false);
  Event go(true, false);
  std::atomic<DWORD> worker_id{0};
  std::vector<UINT> seen;
  std::atomic<bool> idle_ran{false};
  auto worker = CreateThread([&]() -> DWORD {
    ServeMainContext();
    worker_id = GetCurrentThreadId();
    ready.Set();
    go.Wait(INFINITE);
    // A GLib source runs inside GetMessage and posts to the queue.
    g_idle_add(
        [](gpointer data) -> gboolean {
          static_cast<std::atomic<bool>*>(data)->store(true);
          PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 0, 0);
          return G_SOURCE_REMOVE;
        },
        &idle_ran);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
      seen.push_back(msg.message);
      if (msg.message == WM_USER + 1) SetTimer(0, 5, 10);
      if (msg.message == WM_TIMER) {
        KillTimer(0, 5);
        PostQuitMessage(3);
      }
    }
    return static_cast<DWORD>(msg.wParam);
  });
  ASSERT_EQ(ready.Wait(5000), WAIT_OBJECT_0);
  go.Set();
  ASSERT_EQ(worker->Wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(worker->exit_code(), 3u);
  EXPECT_TRUE(idle_ran.load());
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_TIMER}));
}

// A paint mark left for a window already destroyed (another thread marked it as it went) is
// dropped when it comes up, so pumping until the queue is empty ends.
TEST(MessageQueueTest, APaintMarkOfADestroyedWindowIsDroppedWhenItComesUp) {
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = L"QueueTestWindow";
  RegisterClass(&wc);
  const HWND gone =
      CreateWindowEx(0, L"QueueTestWindow", L"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, nullptr);
  ASSERT_NE(gone, 0u);
  ASSERT_TRUE(DestroyWindow(gone));
  internal::CurrentQueue()->MarkPaint(gone, true);
  MSG msg;
  int paints = 0;
  while (paints < 3 && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_PAINT && msg.hwnd == gone) ++paints;
    DispatchMessage(&msg);
  }
  EXPECT_EQ(paints, 1);
}

TEST(MessageQueueTest, APostFromAnotherThreadWakesAGlibWait) {
  Event ready(true, false);
  std::atomic<DWORD> worker_id{0};
  auto worker = CreateThread([&]() -> DWORD {
    ServeMainContext();
    worker_id = GetCurrentThreadId();
    ready.Set();
    MSG msg;
    GetMessage(&msg, 0, 0, 0);
    return msg.message;
  });
  ASSERT_EQ(ready.Wait(5000), WAIT_OBJECT_0);
  ASSERT_TRUE(PostThreadMessage(worker_id, WM_USER + 7, 0, 0));
  ASSERT_EQ(worker->Wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(worker->exit_code(), WM_USER + 7);
}

// A loop of PeekMessage and WaitMessage whose queue never runs dry (a task that keeps
// re-posting itself) still lets GLib's lower-priority sources run: GTK's layout and redraw.
TEST(MessageQueueTest, AQueueThatNeverRunsDryLeavesGtkItsTurn) {
  std::atomic<bool> redrawn{false};
  auto worker = CreateThread([&]() -> DWORD {
    ServeMainContext();
    constexpr int kRedrawPriority = G_PRIORITY_HIGH_IDLE + 20;  // GDK's
    g_idle_add_full(
        kRedrawPriority,
        [](gpointer data) -> gboolean {
          static_cast<std::atomic<bool>*>(data)->store(true);
          return G_SOURCE_REMOVE;
        },
        &redrawn, nullptr);
    for (int round = 0; round < 200 && !redrawn.load(); ++round) {
      MSG msg;
      while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      }
      PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 0, 0);
      WaitMessage(20);
      PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 0, 0);
    }
    return 0;
  });
  ASSERT_EQ(worker->Wait(20000), WAIT_OBJECT_0);
  EXPECT_TRUE(redrawn.load());
}

}  // namespace
}  // namespace os
