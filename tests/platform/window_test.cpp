// The headless window model: messages across threads, loops, timers, painting and input.
#include "platform/window.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/drop_target.h"
#include "platform/event.h"
#include "platform/headless/headless.h"
#include "platform/thread.h"
#include "platform/tick.h"
#include "platform/window_backend.h"
#include "support/test_env.h"

namespace os {
namespace {

// Tests of the headless window layer, run through one shared window procedure that appends each
// message to a mutex-guarded log, offers it to the current test's hook and otherwise passes it to
// DefWindowProc. Time is a counter that tests advance by hand, and pointer, keyboard and file-drag
// input is simulated, so results depend on neither a display nor a user. Posted messages, timers
// and paints reach the log when a test pumps, which gives the usual order: make windows, pump,
// clear the log, act, pump, compare. The fixture resets the log, hook, clock and pointer before a
// test and destroys the windows it made afterwards.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// Every window of these tests records its messages; a test may answer some itself.
std::mutex g_log_mutex;
std::vector<Seen> g_log;
// Returning nullopt means "not handled here". It runs on whichever thread owns the receiving
// window and is read without the log's mutex, so assign it while no other thread's window can be
// receiving messages.
std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> g_hook;

LRESULT CALLBACK_Record(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  {
    // The lock covers just the append. The hook and DefWindowProc can send further messages that
    // re-enter this procedure on the same thread, and holding a non-recursive mutex across them
    // would deadlock.
    std::lock_guard lock(g_log_mutex);
    g_log.push_back({hwnd, msg, wp, lp});
  }
  if (g_hook) {
    if (auto r = g_hook(hwnd, msg, wp, lp)) return *r;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

// Returns copies in order of arrival, so a result stays valid while later messages grow the log. A
// zero hwnd matches the messages of all windows.
std::vector<Seen> Log(HWND hwnd, UINT msg) {
  std::lock_guard lock(g_log_mutex);
  std::vector<Seen> out;
  for (const auto& s : g_log) {
    if ((hwnd == 0 || s.hwnd == hwnd) && s.msg == msg) out.push_back(s);
  }
  return out;
}

// Keeps the arrival order across several message numbers, which separate Log calls cannot show.
// Tests use it to check interleavings such as down, up, double-click, up.
std::vector<UINT> Messages(HWND hwnd, std::initializer_list<UINT> of_interest) {
  std::lock_guard lock(g_log_mutex);
  std::vector<UINT> out;
  for (const auto& s : g_log) {
    if (s.hwnd != hwnd) continue;
    for (UINT m : of_interest) {
      if (s.msg == m) out.push_back(m);
    }
  }
  return out;
}

class WindowTest : public ::testing::Test {
 protected:
  // The two classes share a procedure and a cursor and differ in CS_DBLCLKS alone, so a difference
  // in double-click behaviour between them can come from nothing but the style.
  static void SetUpTestSuite() {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = CALLBACK_Record;
    wc.hCursor = IDC_ARROW;
    wc.lpszClassName = L"TestWindow";
    RegisterClass(&wc);
    wc.style = 0;
    wc.lpszClassName = L"PlainWindow";
    RegisterClass(&wc);
  }

  void SetUp() override {
    {
      std::lock_guard lock(g_log_mutex);
      g_log.clear();
    }
    g_hook = nullptr;
    tick_ = 1000;
    // Parks the pointer far from where the tests place their windows, so a new window does not
    // find itself under a position left by the previous test.
    headless::MoveTo(-1000, -1000);
  }

  void TearDown() override {
    // Handles stay in the list after a test destroys a window itself, and children go with their
    // parent, so each one is checked before it is destroyed.
    for (HWND h : made_) {
      if (IsWindow(h)) DestroyWindow(h);
    }
    headless::PumpMessages();
    g_hook = nullptr;
    ReleaseCapture();
  }

  // Windows made here are destroyed by TearDown. Code that calls CreateWindowEx directly, as the
  // worker threads do, has to destroy its own. A failed creation is recorded as 0 and returned as
  // such.
  HWND Make(int x, int y, int w, int h, DWORD style = WS_POPUP | WS_VISIBLE, HWND parent = 0,
            const wchar_t* cls = L"TestWindow", DWORD ex = 0) {
    HWND hwnd = CreateWindowEx(ex, cls, L"title", style, x, y, w, h, parent, nullptr);
    made_.push_back(hwnd);
    return hwnd;
  }

  void ClearLog() {
    std::lock_guard lock(g_log_mutex);
    g_log.clear();
  }

  std::atomic<DWORD> tick_{1000};
  // Declared after tick_, which its lambda reads through this: members are built in order and
  // destroyed in reverse, so the counter outlives the source that uses it.
  ScopedTickSource tick_source_{[this] { return tick_.load(); }};
  std::vector<HWND> made_;
};

TEST_F(WindowTest, CreateAndDestroySendTheirMessagesInOrder) {
  HWND top = Make(10, 20, 300, 200);
  HWND child = Make(5, 5, 50, 50, WS_CHILD | WS_VISIBLE, top);
  ASSERT_NE(top, 0u);
  ASSERT_NE(child, 0u);
  EXPECT_NE(top, child);
  EXPECT_EQ(Log(top, WM_CREATE).size(), 1u);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetClassName(top), L"TestWindow");
  // The class was registered as "TestWindow"; finding it in lower case shows that class names are
  // matched without regard to case.
  EXPECT_EQ(FindWindow(L"testwindow", nullptr), top);
  RECT rc;
  ASSERT_TRUE(GetWindowRect(child, &rc));
  // A child is placed relative to its parent's client area, while GetWindowRect answers in screen
  // coordinates: 10 + 5 = 15 across and 20 + 5 = 25 down.
  EXPECT_EQ(rc.left, 15);
  EXPECT_EQ(rc.top, 25);
  POINT pt{0, 0};
  ClientToScreen(child, &pt);
  EXPECT_EQ(pt.x, 15);
  ClearLog();

  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& s : g_log) {
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.emplace_back(s.hwnd, s.msg);
  }
  // WM_DESTROY goes from parent to child while the child still exists; WM_NCDESTROY comes back
  // from child to parent, so the parent's is the last message of the whole tree.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(FindWindow(L"TestWindow", nullptr), 0u);
}

TEST_F(WindowTest, OwnedWindowsStayAboveTheirOwnerWhenItComesToTheTop) {
  // An owner, a popup it owns through one of its child windows, a popup of that popup, and an
  // unrelated window; all overlap at (50, 50).
  const HWND owner = Make(0, 0, 200, 200);
  const HWND child = Make(0, 0, 100, 100, WS_CHILD | WS_VISIBLE, owner);
  // The owner is passed as a child window, yet the popup has to follow that child's top-level
  // window when it is raised.
  const HWND owned = Make(40, 40, 50, 50, WS_POPUP | WS_VISIBLE, child);
  const HWND nested = Make(45, 45, 20, 20, WS_POPUP | WS_VISIBLE, owned);
  const HWND other = Make(0, 0, 300, 300);
  EXPECT_EQ(WindowFromPoint({50, 50}), other);
  struct Case {
    const char* how;
    std::function<void()> raise;
  };
  const Case cases[] = {
      {"SetActiveWindow", [&] { SetActiveWindow(owner); }},
      {"SetWindowPos", [&] { SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
  };
  for (const auto& c : cases) {
    // Puts the unrelated window back on top, so the second case does not pass merely because the
    // first has already raised the owner.
    SetActiveWindow(other);
    EXPECT_EQ(WindowFromPoint({50, 50}), other) << c.how;
    c.raise();
    // The three points pick out one layer each: nested covers 45 to 65, owned covers 40 to 90 and
    // owner 0 to 200. So (85, 85) is past nested but in owned, and (150, 150) is past both popups.
    EXPECT_EQ(WindowFromPoint({50, 50}), nested) << c.how;
    EXPECT_EQ(WindowFromPoint({85, 85}), owned) << c.how;
    EXPECT_EQ(WindowFromPoint({150, 150}), owner) << c.how;
  }
}

TEST_F(WindowTest, ThePointerPassesThroughTheTransparentPixelsOfALayeredWindow) {
  // A shadow-like window: owned, layered, 10 pixels wider than its owner on every side; it
  // paints a ring around the owner and nothing over it, and holds a child in its hole.
  const HWND owner = Make(100, 100, 200, 200);
  const HWND ring = Make(90, 90, 220, 220, WS_POPUP | WS_VISIBLE, owner, L"TestWindow",
                         WS_EX_LAYERED | WS_EX_TOOLWINDOW);
  const HWND child = Make(150, 150, 20, 20, WS_CHILD | WS_VISIBLE, ring);
  SetActiveWindow(owner);
  EXPECT_EQ(WindowFromPoint({200, 200}), ring) << "before its first paint it is taken whole";

  cairo_t* cr = cairo_create(GetWindowSurface(ring));
  // SOURCE replaces pixels, alpha included. With cairo's default OVER operator, filling with alpha
  // 0 would change nothing and the hole would keep the ring's 0.25.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  // The hole is in the ring's own coordinates: 90 + 10 = 100 up to 100 + 200 = 300 on the screen,
  // exactly the owner's rectangle.
  cairo_rectangle(cr, 10, 10, 200, 200);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(GetWindowSurface(ring));
  struct Case {
    POINT screen;
    HWND expected;
  };
  // Subtract the ring's origin of 90 to get the pixel tested: (95, 95) is ring pixel (5, 5) with
  // alpha 0.25, and (200, 200) is (110, 110) in the hole. The child spans 240 to 260 on the
  // screen, so (245, 245) hits it whatever the alpha of the ring beneath.
  const Case cases[] = {
      {{95, 95}, ring},     // the ring's faint pixels take the pointer
      {{305, 200}, ring},   // the ring's right side
      {{200, 200}, owner},  // through the hole to the owner's client area
      {{110, 110}, owner},  // the owner's corner, just inside the ring
      {{245, 245}, child},  // a child window in the hole is still the ring's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowFromPoint(c.screen), c.expected) << c.screen.x << "," << c.screen.y;
  }
  // A real click in the hole reaches the owner.
  ClearLog();
  input::MouseButton(input::Button::kLeft, true, {200, 200});
  input::MouseButton(input::Button::kLeft, false, {200, 200});
  headless::PumpUntil([&] { return !Log(owner, WM_LBUTTONUP).empty(); }, 5000);
  EXPECT_EQ(Log(owner, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_TRUE(Log(ring, WM_LBUTTONDOWN).empty());
}

TEST_F(WindowTest, CreateFailsWhenCreateAnswersMinusOne) {
  g_hook = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  // Both failures are reported as handle 0: a procedure that answers WM_CREATE with -1, and a
  // class name that was not registered.
  EXPECT_EQ(Make(0, 0, 10, 10), 0u);
  EXPECT_EQ(CreateWindowEx(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 1, 1, 0, nullptr), 0u);
}

TEST_F(WindowTest, SendAndPostAcrossThreadsCarryResults) {
  HWND ui = Make(0, 0, 100, 100);
  g_hook = [](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_USER + 5) return static_cast<LRESULT>(wp + static_cast<WPARAM>(lp));
    return std::nullopt;
  };
  Event posted(true, false);
  LRESULT from_worker = 0;
  // SendMessage holds the worker until this thread has run the window procedure, since the window
  // belongs to this thread. The loop below therefore waits in short steps that serve sent
  // messages; a plain unlimited wait for the worker would leave both threads waiting for each
  // other.
  auto worker = CreateThread([&]() -> DWORD {
    from_worker = SendMessage(ui, WM_USER + 5, 40, 2);
    PostMessage(ui, WM_USER + 6, 7, 0);
    posted.Set();
    return 0;
  });
  // The worker's send is served while this thread waits for messages.
  while (worker->Wait(0) != WAIT_OBJECT_0) WaitMessage(50);
  EXPECT_EQ(from_worker, 42);
  ASSERT_EQ(posted.Wait(5000), WAIT_OBJECT_0);
  // PostMessage merely queues and returns, so the message is run by a dispatch on this thread,
  // with no result going back to the worker.
  headless::PumpMessages();
  auto got = Log(ui, WM_USER + 6);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wp, 7u);
}

TEST_F(WindowTest, SentMessagesAreServedWhileTheThreadWaitsInItsOwnSend) {
  HWND ui = Make(0, 0, 100, 100);
  // Atomic because the worker writes it while the test thread and the hook, which runs on both
  // threads, read it.
  std::atomic<HWND> worker_window{0};
  Event ready(true, false);
  Event done(true, false);
  auto worker = CreateThread([&]() -> DWORD {
    // Created inside the worker because a window belongs to the thread that creates it; messages
    // to it must then cross threads.
    worker_window = CreateWindowEx(0, L"TestWindow", L"", WS_POPUP, 0, 0, 10, 10, 0, nullptr);
    ready.Set();
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    DestroyWindow(worker_window);
    done.Set();
    return 0;
  });
  // The window exists once this returns, so the messages of its creation cannot call the hook
  // while it is being assigned below.
  ASSERT_EQ(ready.Wait(5000), WAIT_OBJECT_0);
  // The worker's window, asked by the UI thread, asks the UI window back before answering.
  g_hook = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The round trip is 10 from the UI window plus 1 here, 11 in all. It completes only if the UI
    // thread runs WM_USER + 2 while it is itself blocked in SendMessage; otherwise the two threads
    // would wait on each other.
    if (h == worker_window && m == WM_USER + 1) return SendMessage(ui, WM_USER + 2, 0, 0) + 1;
    if (h == ui && m == WM_USER + 2) return 10;
    // PostQuitMessage ends the loop of the thread that calls it, so the test posts a message to
    // have the call made on the worker.
    if (h == worker_window && m == WM_USER + 3) {
      PostQuitMessage(0);
      return 0;
    }
    return std::nullopt;
  };
  EXPECT_EQ(SendMessage(worker_window, WM_USER + 1, 0, 0), 11);
  PostMessage(worker_window, WM_USER + 3, 0, 0);
  ASSERT_EQ(done.Wait(5000), WAIT_OBJECT_0);
  worker->Wait(5000);
  EXPECT_FALSE(IsWindow(worker_window));
  EXPECT_EQ(SendMessage(worker_window, WM_USER + 1, 0, 0), 0);  // gone: 0 at once
}

TEST_F(WindowTest, SendMessageTimeoutGivesUpAndTheMessageIsDropped) {
  std::atomic<HWND> busy{0};
  Event ready(true, false);
  Event go(true, false);
  auto worker = CreateThread([&]() -> DWORD {
    busy = CreateWindowEx(0, L"TestWindow", L"", WS_POPUP, 0, 0, 10, 10, 0, nullptr);
    ready.Set();
    go.Wait(INFINITE);  // not serving its queue meanwhile
    headless::PumpMessages();
    DestroyWindow(busy);
    return 0;
  });
  ASSERT_EQ(ready.Wait(5000), WAIT_OBJECT_0);
  // A marker value: after a time-out the function returns 0 and must leave the caller's result as
  // it was.
  LRESULT result = 77;
  EXPECT_EQ(SendMessageTimeout(busy, WM_USER + 9, 0, 0, SMTO_NORMAL, 20, &result), 0);
  EXPECT_EQ(result, 77);
  // The worker now pumps its queue. A request that had merely been given up by its sender, but was
  // still queued, would run here and show in the log.
  go.Set();
  ASSERT_EQ(worker->Wait(5000), WAIT_OBJECT_0);
  EXPECT_TRUE(Log(busy, WM_USER + 9).empty());  // abandoned before it ran
}

TEST_F(WindowTest, ThreadMessagesStillWakeTheThread) {
  // The queue has to exist before the worker posts, because PostThreadMessage addresses a thread
  // rather than a window and needs a queue to post to.
  EnsureMessageQueue();
  const DWORD me = GetCurrentThreadId();
  auto worker = CreateThread([&]() -> DWORD { return PostThreadMessage(me, WM_USER + 1, 3, 4); });
  ASSERT_TRUE(WaitMessage(5000));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
  // A thread message carries no window, so a loop has to look at it directly; dispatching it would
  // find no procedure to call.
  EXPECT_EQ(msg.hwnd, 0u);
  EXPECT_EQ(msg.message, WM_USER + 1);
  EXPECT_EQ(worker->Wait(5000), WAIT_OBJECT_0);
}

TEST_F(WindowTest, NestedLoopsEndWithQuitAndTheOuterLoopGoesOn) {
  HWND w = Make(0, 0, 10, 10);
  std::vector<int> order;
  g_hook = [&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_USER) return std::nullopt;
    order.push_back(static_cast<int>(wp));
    if (wp == 1) {  // a modal loop inside the handler
      PostMessage(w, WM_USER, 2, 0);
      PostMessage(w, WM_USER, 3, 0);
      MSG inner;
      while (GetMessage(&inner, 0, 0, 0)) DispatchMessage(&inner);
      // The inner GetMessage returned 0 on the quit from message 3 and left its exit code in
      // wParam, so 7 is recorded as 700. That quit is used up here and does not end the outer
      // loop.
      order.push_back(static_cast<int>(inner.wParam) * 100);
    }
    if (wp == 3) PostQuitMessage(7);
    if (wp == 4) PostQuitMessage(9);
    return 0;
  };
  PostMessage(w, WM_USER, 1, 0);
  MSG msg;
  bool posted_four = false;
  int exit_code = -1;
  while (GetMessage(&msg, 0, 0, 0)) {
    DispatchMessage(&msg);
    // Message 4 is posted after the first dispatch has returned, that is, after the nested loop
    // has ended, so the outer loop is the one that takes it and ends with 9.
    if (!posted_four) {
      PostMessage(w, WM_USER, 4, 0);
      posted_four = true;
    }
  }
  exit_code = static_cast<int>(msg.wParam);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 700, 4}));
  EXPECT_EQ(exit_code, 9);
}

TEST_F(WindowTest, TimersFireOnTheInjectedTickUntilKilled) {
  HWND w = Make(0, 0, 10, 10);
  headless::PumpMessages();
  ASSERT_EQ(SetTimer(w, 100, 50), 100u);
  headless::PumpMessages();
  EXPECT_TRUE(Log(w, WM_TIMER).empty());
  // Set at tick 1000 with a period of 50, the timer is silent at 1049, fires at 1050 and again at
  // 1100.
  tick_ += 49;
  headless::PumpMessages();
  EXPECT_TRUE(Log(w, WM_TIMER).empty());
  tick_ += 1;
  headless::PumpMessages();
  ASSERT_EQ(Log(w, WM_TIMER).size(), 1u);
  EXPECT_EQ(Log(w, WM_TIMER)[0].wp, 100u);
  tick_ += 50;
  headless::PumpMessages();
  EXPECT_EQ(Log(w, WM_TIMER).size(), 2u);
  EXPECT_TRUE(KillTimer(w, 100));
  // Ten periods pass without a WM_TIMER, and the second KillTimer answers FALSE because the timer
  // no longer exists.
  tick_ += 500;
  headless::PumpMessages();
  EXPECT_EQ(Log(w, WM_TIMER).size(), 2u);
  EXPECT_FALSE(KillTimer(w, 100));
}

TEST_F(WindowTest, PaintingFillsTheSurfaceAndValidates) {
  HWND top = Make(0, 0, 40, 30);
  HWND child = Make(10, 10, 10, 10, WS_CHILD | WS_VISIBLE, top);
  // The BeginPaint and EndPaint pair is what validates the window. A handler that returned without
  // it would leave the area invalid, and the second pump below would deliver WM_PAINT again.
  g_hook = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    cairo_t* cr = BeginPaint(h, &ps);
    if (h == top) {
      cairo_set_source_rgb(cr, 1, 0, 0);
    } else {
      cairo_set_source_rgb(cr, 0, 0, 1);
    }
    cairo_paint(cr);
    EndPaint(h, &ps);
    return 0;
  };
  headless::PumpMessages();
  EXPECT_EQ(Log(top, WM_PAINT).size(), 1u);
  EXPECT_EQ(Log(child, WM_PAINT).size(), 1u);
  EXPECT_FALSE(Log(top, WM_ERASEBKGND).empty());
  headless::PumpMessages();
  EXPECT_EQ(Log(top, WM_PAINT).size(), 1u);  // validated: no second WM_PAINT

  const std::string png = (testenv::Root() / "window.png").string();
  ASSERT_TRUE(headless::SaveWindowPng(top, png));
  cairo_surface_t* img = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
  // Rows are reached through the stride because cairo may pad them. A pixel is a native-endian
  // 32-bit value, and the mask drops its top byte, which holds alpha or is unused depending on the
  // format.
  auto pixel = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    std::uint32_t v;
    std::memcpy(&v, data + y * stride + x * 4, 4);
    return v & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(2, 2), 0xFF0000u);
  // (15, 15) lies in the child, which spans 10 to 20, so the saved picture of the top-level window
  // includes what its children painted.
  EXPECT_EQ(pixel(15, 15), 0x0000FFu);
  cairo_surface_destroy(img);

  RECT part{0, 0, 5, 5};
  InvalidateRect(top, &part, FALSE);
  headless::PumpMessages();
  EXPECT_EQ(Log(top, WM_PAINT).size(), 2u);

  HWND layered = Make(0, 0, 8, 8, WS_POPUP | WS_VISIBLE, 0, L"TestWindow", WS_EX_LAYERED);
  EXPECT_EQ(cairo_image_surface_get_format(GetWindowSurface(layered)), CAIRO_FORMAT_ARGB32);
  EXPECT_EQ(cairo_image_surface_get_format(GetWindowSurface(top)), CAIRO_FORMAT_RGB24);
  // Made layered after it painted (a layout's "layer"): its surface gains an alpha channel,
  // and loses it again with the style.
  SetWindowLongPtr(top, GWL_EXSTYLE, GetWindowLongPtr(top, GWL_EXSTYLE) | WS_EX_LAYERED);
  EXPECT_EQ(cairo_image_surface_get_format(GetWindowSurface(top)), CAIRO_FORMAT_ARGB32);
  SetWindowLongPtr(top, GWL_EXSTYLE, GetWindowLongPtr(top, GWL_EXSTYLE) & ~WS_EX_LAYERED);
  EXPECT_EQ(cairo_image_surface_get_format(GetWindowSurface(top)), CAIRO_FORMAT_RGB24);
}

TEST_F(WindowTest, HiddenWindowsGetNoPaintUntilShown) {
  HWND w = Make(0, 0, 20, 20, WS_POPUP);
  headless::PumpMessages();
  EXPECT_TRUE(Log(w, WM_PAINT).empty());
  // The invalid area is remembered while the window is hidden. Showing it later yields a single
  // WM_PAINT, not one for the creation and another for this call.
  InvalidateRect(w, nullptr, FALSE);
  headless::PumpMessages();
  EXPECT_TRUE(Log(w, WM_PAINT).empty());
  ShowWindow(w, SW_SHOW);
  headless::PumpMessages();
  EXPECT_EQ(Log(w, WM_PAINT).size(), 1u);
}

TEST_F(WindowTest, ChildrenOfHiddenOrMinimisedWindowsWaitForTheirPaint) {
  HWND top = Make(0, 0, 50, 50);
  HWND child = Make(0, 0, 10, 10, WS_CHILD | WS_VISIBLE, top);
  headless::PumpMessages();
  ShowWindow(top, SW_HIDE);
  // The child itself keeps WS_VISIBLE throughout; the state of its parent holds the paint back.
  // Its count goes from 1 to 2 when the parent is shown and to 3 when it is restored, and stands
  // still in between.
  InvalidateRect(child, nullptr, FALSE);
  headless::PumpMessages();
  EXPECT_EQ(Log(child, WM_PAINT).size(), 1u);
  ShowWindow(top, SW_SHOW);
  headless::PumpMessages();
  EXPECT_EQ(Log(child, WM_PAINT).size(), 2u);
  ShowWindow(top, SW_MINIMIZE);
  InvalidateRect(child, nullptr, FALSE);
  headless::PumpMessages();
  EXPECT_EQ(Log(child, WM_PAINT).size(), 2u);
  ShowWindow(top, SW_RESTORE);
  headless::PumpMessages();
  EXPECT_EQ(Log(child, WM_PAINT).size(), 3u);
}

TEST_F(WindowTest, MouseMessagesUseClientCoordinatesAndKeyFlags) {
  HWND w = Make(100, 100, 200, 100);
  headless::PumpMessages();
  ClearLog();
  headless::MoveTo(130, 150);
  headless::Press();
  headless::MoveTo(140, 160);
  headless::Release();
  headless::Wheel(-2 * WHEEL_DELTA);
  headless::PumpMessages();
  auto down = Log(w, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  // Client coordinates are the screen position less the window's origin: 130 - 100 = 30 and 150 -
  // 100 = 50. The second move gives 140 - 100 = 40.
  EXPECT_EQ(GET_X_LPARAM(down[0].lp), 30);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lp), 50);
  EXPECT_EQ(down[0].wp & MK_LBUTTON, MK_LBUTTON);
  auto moves = Log(w, WM_MOUSEMOVE);
  // The two moves stay separate messages; the second carries MK_LBUTTON because it came between
  // press and release. The release itself no longer reports the button as held.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[1].wp & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(GET_X_LPARAM(moves[1].lp), 40);
  auto up = Log(w, WM_LBUTTONUP);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].wp & MK_LBUTTON, 0u);
  auto wheel = Log(w, WM_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 1u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wp), -240);
  EXPECT_EQ(GetCursor(), IDC_ARROW);
  EXPECT_EQ(GetActiveWindow(), w);
}

TEST_F(WindowTest, CaptureKeepsTheMouseOutsideTheWindow) {
  HWND a = Make(0, 0, 100, 100);
  HWND b = Make(200, 0, 100, 100);
  headless::PumpMessages();
  ClearLog();
  EXPECT_EQ(SetCapture(a), 0u);
  headless::MoveTo(250, 50);
  headless::PumpMessages();
  EXPECT_TRUE(Log(b, WM_MOUSEMOVE).empty());
  auto moves = Log(a, WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  // With capture the position is still relative to the capturing window, so x is 250 although that
  // window is 100 wide.
  EXPECT_EQ(GET_X_LPARAM(moves[0].lp), 250);
  // SetCapture returns the previous holder, and the loser has its WM_CAPTURECHANGED by the time
  // the call returns, without a pump.
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(Log(a, WM_CAPTURECHANGED).size(), 1u);
  ReleaseCapture();
  EXPECT_EQ(Log(b, WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(GetCapture(), 0u);
  headless::MoveTo(50, 50);
  headless::PumpMessages();
  EXPECT_EQ(Log(a, WM_MOUSEMOVE).size(), 2u);
}

TEST_F(WindowTest, HoverAfterFourHundredMillisecondsAndLeaveWhenThePointerGoes) {
  HWND w = Make(0, 0, 100, 100);
  // This gives the pointer another window to enter at (250, 10). Its handle is read back further
  // down as made_[1].
  Make(200, 0, 100, 100);
  headless::MoveTo(10, 10);
  headless::PumpMessages();
  TRACKMOUSEEVENT tme{TME_HOVER | TME_LEAVE, w, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  // The default hover time is 400 ms, so 399 is one short and the single tick added below
  // completes it.
  tick_ += 399;
  headless::PumpMessages();
  EXPECT_TRUE(Log(w, WM_MOUSEHOVER).empty());
  headless::MoveTo(11, 11);  // inside the hover box: the clock keeps running
  tick_ += 1;
  headless::PumpMessages();
  ASSERT_EQ(Log(w, WM_MOUSEHOVER).size(), 1u);
  // The hover reports x = 10, where the pointer was when tracking was requested, not the 11 it has
  // moved to since.
  EXPECT_EQ(GET_X_LPARAM(Log(w, WM_MOUSEHOVER)[0].lp), 10);
  tick_ += 1000;
  headless::PumpMessages();
  EXPECT_EQ(Log(w, WM_MOUSEHOVER).size(), 1u);  // once per request
  EXPECT_TRUE(Log(w, WM_MOUSELEAVE).empty());
  headless::MoveTo(250, 10);
  headless::PumpMessages();
  EXPECT_EQ(Log(w, WM_MOUSELEAVE).size(), 1u);
  headless::MoveTo(10, 10);
  headless::PumpMessages();
  EXPECT_EQ(Log(w, WM_MOUSELEAVE).size(), 1u);  // tracking ended with the leave

  // A window that asks while the pointer is elsewhere is told at once.
  TRACKMOUSEEVENT away{TME_LEAVE, made_[1], HOVER_DEFAULT};
  TrackMouseEvent(&away);
  headless::PumpMessages();
  EXPECT_EQ(Log(made_[1], WM_MOUSELEAVE).size(), 1u);
}

TEST_F(WindowTest, DoubleClicksNeedTimeDistanceAndTheClassStyle) {
  struct Case {
    const char* name;
    DWORD delay;
    int dx;
    const wchar_t* cls;
    UINT second;
  };
  // The limits are inclusive for time, with 500 ms still a double-click and 501 not, and a shift
  // of 1 pixel is accepted where 3 is too far. The last case would qualify on both and fails on
  // the class style alone.
  const Case cases[] = {
      {"quick and close", 200, 1, L"TestWindow", WM_LBUTTONDBLCLK},
      {"at the time limit", 500, 0, L"TestWindow", WM_LBUTTONDBLCLK},
      {"too slow", 501, 0, L"TestWindow", WM_LBUTTONDOWN},
      {"too far", 100, 3, L"TestWindow", WM_LBUTTONDOWN},
      {"class without CS_DBLCLKS", 100, 0, L"PlainWindow", WM_LBUTTONDOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = Make(0, 0, 100, 100, WS_POPUP | WS_VISIBLE, 0, c.cls);
    ClearLog();
    headless::Click(10, 10);
    tick_ += c.delay;
    headless::Click(10 + c.dx, 10);
    headless::PumpMessages();
    auto seq = Messages(w, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    // A double-click replaces the second button-down message; it is not sent in addition to it,
    // and the button-up still follows.
    EXPECT_EQ(seq, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, c.second, WM_LBUTTONUP}));
    DestroyWindow(w);
    // Moves past the double-click time, so the first click of the next case cannot pair with the
    // last click of this one.
    tick_ += 1000;
  }
  // A third quick click starts a new sequence.
  HWND w = Make(0, 0, 100, 100);
  ClearLog();
  headless::Click(10, 10);
  headless::Click(10, 10);
  headless::Click(10, 10);
  headless::PumpMessages();
  // The click that completes a double-click is used up by it, so the third counts as a first click
  // again and does not give a second WM_LBUTTONDBLCLK.
  EXPECT_EQ(Messages(w, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

// The default cursor of each hit: sizing arrows on the borders and corners, the arrow on the
// caption and elsewhere.
TEST_F(WindowTest, DefaultCursorFollowsTheHit) {
  HWND w = Make(100, 100, 400, 300);
  const struct {
    LRESULT hit;
    HCURSOR cursor;
  } cases[] = {
      {HTLEFT, IDC_SIZEWE},       {HTRIGHT, IDC_SIZEWE},        {HTTOP, IDC_SIZENS},
      {HTBOTTOM, IDC_SIZENS},     {HTTOPLEFT, IDC_SIZENWSE},    {HTBOTTOMRIGHT, IDC_SIZENWSE},
      {HTTOPRIGHT, IDC_SIZENESW}, {HTBOTTOMLEFT, IDC_SIZENESW}, {HTCAPTION, IDC_ARROW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hit);
    // Starts from a cursor that is in none of the cases, so an expected arrow proves that the call
    // set it and did not merely leave it alone.
    SetCursor(IDC_HAND);
    EXPECT_EQ(DefWindowProc(w, WM_SETCURSOR, static_cast<WPARAM>(w),
                            MAKELPARAM(static_cast<WORD>(c.hit), WM_MOUSEMOVE)),
              FALSE);
    EXPECT_EQ(GetCursor(), c.cursor);
  }
}

TEST_F(WindowTest, SizingFromTheLeftEdgeFollowsThePointerDownToTheMinimum) {
  HWND w = Make(100, 100, 400, 300);
  g_hook = [&](HWND h, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_NCHITTEST) {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(h, &pt);
      // The leftmost 4 pixels act as the sizing border. The pointer at 102 is client x = 2, which
      // makes the press below a border press.
      return pt.x < 4 ? HTLEFT : HTCLIENT;
    }
    if (m == WM_GETMINMAXINFO) {
      reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {300, 200};
      return 0;
    }
    return std::nullopt;
  };
  headless::PumpMessages();
  headless::MoveTo(102, 150);
  EXPECT_EQ(GetCursor(), IDC_SIZEWE);
  headless::Press();
  headless::PumpMessages();  // WM_NCLBUTTONDOWN -> SC_SIZE | WMSZ_LEFT
  ASSERT_EQ(Log(w, WM_SYSCOMMAND).size(), 1u);
  EXPECT_EQ(Log(w, WM_SYSCOMMAND)[0].wp, SC_SIZE + 1);
  // The pump has already returned while the button is down, so sizing is not a loop that blocks
  // the caller; later pointer moves carry it on. Moving 50 to the left takes the left edge from
  // 100 to 50, and the 10 pixels down are ignored because a side edge changes the width alone.
  headless::MoveTo(52, 160);
  RECT rc;
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.left, 50);
  EXPECT_EQ(rc.right, 500);
  EXPECT_EQ(rc.top, 100);
  headless::MoveTo(302, 160);  // would leave 200 pixels: held at the minimum 300
  GetWindowRect(w, &rc);
  // The right edge stays fixed at 500, so the minimum width of 300 stops the left edge at 200
  // instead of 300.
  EXPECT_EQ(rc.left, 200);
  EXPECT_EQ(rc.right, 500);
  headless::Release();
  headless::MoveTo(0, 0);
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.left, 200);
  EXPECT_FALSE(Log(w, WM_SIZE).empty());
  EXPECT_EQ(Log(w, WM_EXITSIZEMOVE).size(), 1u);
}

TEST_F(WindowTest, MoveThroughScMoveFromAButtonHandler) {
  HWND w = Make(100, 100, 200, 100);
  g_hook = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_LBUTTONDOWN) {
      SetCapture(h);  // the move takes the mouse from it
      // The low four bits of a system command carry extra detail, here the part of the window
      // being dragged, so the receiver has to mask them off before comparing with SC_MOVE.
      SendMessage(h, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
      return 0;
    }
    return std::nullopt;
  };
  headless::MoveTo(150, 150);
  headless::Press();
  headless::PumpMessages();
  headless::MoveTo(170, 140);
  headless::Release();
  RECT rc;
  GetWindowRect(w, &rc);
  // The window follows the pointer's offset from the press: 170 - 150 = +20 across and 140 - 150 =
  // -10 down, giving (120, 90) with the size unchanged.
  EXPECT_EQ(rc.left, 120);
  EXPECT_EQ(rc.top, 90);
  EXPECT_EQ(rc.right - rc.left, 200);
  EXPECT_FALSE(Log(w, WM_MOVE).empty());
  // The one notice comes from the move taking over the capture; ending the move must not send the
  // window a second.
  EXPECT_EQ(Log(w, WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(WindowTest, MinimiseMaximiseAndRestore) {
  // The second rectangle is the work area, 40 pixels shorter than the screen. Maximising fills
  // that one, hence the bottom of 1040 below.
  SetHeadlessScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
  HWND w = Make(100, 100, 400, 300);
  headless::PumpMessages();
  ClearLog();
  SendMessage(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(w));
  RECT rc;
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.right, 1920);
  EXPECT_EQ(rc.bottom, 1040);
  ASSERT_FALSE(Log(w, WM_SIZE).empty());
  EXPECT_EQ(Log(w, WM_SIZE).back().wp, SIZE_MAXIMIZED);

  SendMessage(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(w));
  // While minimised the window does not count as zoomed, but that it was maximised is remembered:
  // the first restore returns to the maximised state and the second to the original rectangle.
  EXPECT_FALSE(IsZoomed(w));
  EXPECT_EQ(Log(w, WM_SIZE).back().wp, SIZE_MINIMIZED);
  EXPECT_EQ(WindowFromPoint({10, 10}), 0u);

  SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);  // back to maximised
  EXPECT_FALSE(IsIconic(w));
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_EQ(Log(w, WM_SIZE).back().wp, SIZE_MAXIMIZED);

  SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(w));
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.left, 100);
  EXPECT_EQ(rc.right, 500);
  EXPECT_EQ(Log(w, WM_SIZE).back().wp, SIZE_RESTORED);
  // WM_SIZE carries the client width in the low word of lParam: 500 - 100 = 400.
  EXPECT_EQ(GET_X_LPARAM(Log(w, WM_SIZE).back().lp), 400);

  // The window's own WM_GETMINMAXINFO decides the maximised place.
  g_hook = [](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m != WM_GETMINMAXINFO) return std::nullopt;
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
    mmi->ptMaxPosition = {10, 20};
    mmi->ptMaxSize = {800, 600};
    return 0;
  };
  ShowWindow(w, SW_MAXIMIZE);
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 20);
  // Position and size from the window's answer replace the work area: 10 + 800 = 810.
  EXPECT_EQ(rc.right, 810);
}

TEST_F(WindowTest, WindowPosChangingCanRefuseTheShow) {
  g_hook = [](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    // The message points at the caller's own WINDOWPOS, so clearing the flag here changes what is
    // carried out afterwards. Returning nullopt still lets DefWindowProc see the message.
    if (m == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(lp)->flags &= ~SWP_SHOWWINDOW;
    return std::nullopt;
  };
  HWND w = Make(0, 0, 10, 10, WS_POPUP);
  ShowWindow(w, SW_SHOW);
  EXPECT_FALSE(IsWindowVisible(w));
  // The window is told of the coming show before the position change is offered for refusal, so
  // WM_SHOWWINDOW is logged although the window stays hidden.
  ASSERT_FALSE(Log(w, WM_SHOWWINDOW).empty());
  auto changing = Log(w, WM_WINDOWPOSCHANGING);
  ASSERT_FALSE(changing.empty());
  g_hook = nullptr;
  ShowWindow(w, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(w));
  ShowWindow(w, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(w));
}

TEST_F(WindowTest, DestroyingAWindowDuringDispatchDropsItsQueuedWork) {
  HWND w = Make(0, 0, 10, 10);
  g_hook = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) {
      DestroyWindow(h);
      EXPECT_FALSE(IsWindow(h));
      return 5;
    }
    return std::nullopt;
  };
  SetTimer(w, 1, 10);
  PostMessage(w, WM_USER, 0, 0);
  PostMessage(w, WM_USER + 1, 0, 0);
  MSG msg;
  // The filter takes WM_USER alone and leaves WM_USER + 1 in the queue, so there is pending work
  // for the destruction to drop.
  ASSERT_TRUE(PeekMessage(&msg, w, WM_USER, WM_USER, PM_REMOVE));
  // The handler's result still reaches the caller although the window was destroyed while it ran.
  EXPECT_EQ(DispatchMessage(&msg), 5);
  EXPECT_EQ(DispatchMessage(&msg), 0);  // a stale message is ignored
  // The timer was due after 10 ms, so it would fire in this pump had it outlived its window.
  tick_ += 100;
  headless::PumpMessages();
  EXPECT_TRUE(Log(w, WM_USER + 1).empty());
  EXPECT_TRUE(Log(w, WM_TIMER).empty());
  EXPECT_EQ(Log(w, WM_NCDESTROY).size(), 1u);
  EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
}

TEST_F(WindowTest, CloseDestroysByDefault) {
  HWND w = Make(0, 0, 10, 10);
  PostMessage(w, WM_CLOSE, 0, 0);
  headless::PumpMessages();
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, TheOwnerTakesTheKeyboardWhenTheActiveWindowItOwnsGoes) {
  // A box over its owner takes the keyboard; when it goes, by hiding or by being destroyed,
  // the owner has it again without waiting for a click, so keys typed at once are not lost.
  // An owner that is hidden or disabled takes nothing, nor does one that is not active.
  struct Case {
    const char* how;
    bool destroy;
    bool owner_usable;
  };
  const Case cases[] = {
      {"hidden", false, true},
      {"destroyed", true, true},
      {"destroyed over a disabled owner", true, false},
  };
  for (const auto& c : cases) {
    const HWND owner = Make(0, 0, 200, 200);
    const HWND box = Make(50, 50, 50, 50, WS_POPUP | WS_VISIBLE, owner);
    EXPECT_EQ(GetActiveWindow(), box) << c.how;
    if (!c.owner_usable) EnableWindow(owner, FALSE);
    // With no window focused, the key can reach the owner only if the owner is given the keyboard
    // when the box goes.
    SetFocus(0);
    ClearLog();
    if (c.destroy) {
      DestroyWindow(box);
    } else {
      ShowWindow(box, SW_HIDE);
    }
    headless::Type('K');
    headless::PumpMessages();
    if (c.owner_usable) {
      EXPECT_EQ(GetActiveWindow(), owner) << c.how;
      EXPECT_EQ(Log(owner, WM_KEYDOWN).size(), 1u) << c.how;
    } else {
      EXPECT_NE(GetActiveWindow(), owner) << c.how;
      EXPECT_TRUE(Log(owner, WM_KEYDOWN).empty()) << c.how;
    }
    EnableWindow(owner, TRUE);
    DestroyWindow(owner);
  }
  // A window that is not active hands nothing on when it goes.
  const HWND owner = Make(0, 0, 200, 200);
  const HWND box = Make(50, 50, 50, 50, WS_POPUP | WS_VISIBLE, owner);
  const HWND other = Make(300, 0, 50, 50);
  // The window made last is the active one, so the box is in the background when it is destroyed
  // and its owner must not be brought forward.
  EXPECT_EQ(GetActiveWindow(), other);
  DestroyWindow(box);
  EXPECT_EQ(GetActiveWindow(), other);
}

TEST_F(WindowTest, FocusAndKeys) {
  HWND top = Make(0, 0, 100, 100);
  HWND a = Make(0, 0, 10, 10, WS_CHILD | WS_VISIBLE, top);
  HWND b = Make(20, 0, 10, 10, WS_CHILD | WS_VISIBLE, top);
  SetFocus(a);
  ClearLog();
  // SetFocus returns the window that had the focus before, and the two notices name each other's
  // window in wParam: the loser learns who takes over, the winner who lost.
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_EQ(Log(a, WM_KILLFOCUS).size(), 1u);
  EXPECT_EQ(Log(a, WM_KILLFOCUS)[0].wp, b);
  ASSERT_EQ(Log(b, WM_SETFOCUS).size(), 1u);
  EXPECT_EQ(Log(b, WM_SETFOCUS)[0].wp, a);

  headless::Type(VK_RETURN);
  input::Text(L"中a");
  input::Key(VK_MENU, true);
  headless::Type('F');
  input::Key(VK_MENU, false);
  headless::PumpMessages();
  EXPECT_EQ(Log(b, WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(Log(b, WM_KEYDOWN)[0].wp, VK_RETURN);
  auto chars = Log(b, WM_CHAR);
  // Return contributes character 13 and the typed text two more. F pressed with Alt held is a
  // system key and gives no WM_CHAR, and both it and Alt come up as WM_SYSKEYUP, F first.
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0].wp, 13u);
  EXPECT_EQ(chars[1].wp, static_cast<WPARAM>(L'中'));
  auto sysup = Log(b, WM_SYSKEYUP);
  ASSERT_EQ(sysup.size(), 2u);
  EXPECT_EQ(sysup[0].wp, static_cast<WPARAM>('F'));
  EXPECT_TRUE(Log(a, WM_KEYDOWN).empty());
}

// Keys typed right behind a click, before the loop has handled it, reach the field the click
// opens and focuses (as a text box does), not the window that had the focus before; the
// window that has the focus when the keys are taken gets them, also when it changed between.
TEST_F(WindowTest, KeysTypedBehindAClickReachTheWindowTheClickFocused) {
  const HWND top = Make(0, 0, 200, 100);
  // Made without WS_VISIBLE, so the field can take keys only after the click handler has shown and
  // focused it.
  const HWND field = Make(100, 0, 100, 50, WS_CHILD, top);
  SetForegroundWindow(top);
  SetFocus(top);
  g_hook = [&](HWND hwnd, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (hwnd == top && m == WM_LBUTTONDOWN) {
      ShowWindow(field, SW_SHOWNA);
      SetFocus(field);
    }
    return std::nullopt;
  };
  headless::PumpMessages();
  ClearLog();
  // Click, text and Return are all queued before anything is pumped. If the receiver were fixed at
  // this point, the keys would go to top, which has the focus now.
  input::MouseButton(input::Button::kLeft, true, {20, 20});
  input::MouseButton(input::Button::kLeft, false, {20, 20});
  input::Text(L"ab");
  headless::Type(VK_RETURN);
  headless::PumpUntil([&] { return !Log(0, WM_KEYUP).empty(); }, 5000);
  // Text arrives as WM_CHAR alone, once for a and once for b, whereas Return is a real key with a
  // down, a character and an up.
  EXPECT_EQ(Messages(field, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}),
            (std::vector<UINT>{WM_CHAR, WM_CHAR, WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  EXPECT_TRUE(Messages(top, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}).empty());
  ASSERT_EQ(Log(field, WM_CHAR).size(), 3u);
  EXPECT_EQ(Log(field, WM_CHAR)[0].wp, static_cast<WPARAM>(L'a'));

  // Taken from the queue with a filter on their kind, they are addressed the same way.
  ClearLog();
  // Queued while field has the focus and taken after it has moved to top, so the window it is
  // addressed to shows that the choice is made on removal from the queue.
  input::Text(L"c");
  SetFocus(top);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, 0, WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, top);
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(L'c'));
}

TEST_F(WindowTest, FileDropsReachTheRegisteredTarget) {
  struct Target : IFileDropTarget {
    std::vector<std::wstring> dropped;
    POINT at;
    int leaves = 0;
    DWORD DragEnter(const std::vector<std::wstring>&, POINT) override { return DROPEFFECT_COPY; }
    DWORD DragOver(POINT) override { return DROPEFFECT_COPY; }
    void DragLeave() override { ++leaves; }
    void Drop(const std::vector<std::wstring>& files, POINT pt) override {
      dropped = files;
      at = pt;
    }
  } target;
  HWND top = Make(100, 100, 100, 100);
  HWND child = Make(10, 10, 20, 20, WS_CHILD | WS_VISIBLE, top);
  ASSERT_TRUE(RegisterDragDrop(top, &target));
  // A window holds one target at a time: the second registration is refused and the first stays in
  // force, as the drop below shows.
  EXPECT_FALSE(RegisterDragDrop(top, &target));
  // (115, 115) lies over the child, which spans 110 to 130 and has no target of its own, so the
  // search goes up to the parent. The point is given relative to the parent, 115 - 100 = 15;
  // relative to the child it would be 5.
  EXPECT_EQ(headless::DragFiles({L"/a.pdf", L"/b.doc"}, {115, 115}, true), DROPEFFECT_COPY);
  EXPECT_EQ(target.dropped, (std::vector<std::wstring>{L"/a.pdf", L"/b.doc"}));
  EXPECT_EQ(target.at.x, 15);
  // The last argument decides whether the drag ends in a drop; without one the target is told that
  // the drag has left.
  headless::DragFiles({L"/c"}, {150, 150}, false);
  EXPECT_EQ(target.leaves, 1);
  // The target is a local object that the layer knows by pointer, so its registration has to end
  // before this scope does.
  RevokeDragDrop(top);
  EXPECT_EQ(headless::DragFiles({L"/c"}, {150, 150}, true), DROPEFFECT_NONE);
  (void)child;
}

}  // namespace
}  // namespace os
