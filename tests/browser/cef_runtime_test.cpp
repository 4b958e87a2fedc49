/*
 * Exercises the runtime wrapper from argument parsing through engine start and stop to the message
 * loop. The engine is reached through webengine::GetEngine() and outlives a single runtime object,
 * so a test that starts it must leave it shut down for the next one. Where no Shutdown call is
 * made, the runtime's destructor does this at the end of the scope.
 */
#include "browser/cef_runtime.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/webengine/web_engine.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {

bool IsMainProcess(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  // The pointers borrow from args and stay valid only while it is unchanged. An empty args gives a
  // count of 0 and a data() that may be null.
  argv.reserve(args.size());
  for (const auto& a : args) argv.push_back(a.c_str());
  return IsBrowserProcess(static_cast<int>(argv.size()), argv.data());
}

TEST(CefRuntimeTest, OnlyAnArgumentBeginningWithTypeMakesASubProcess) {
  struct Case {
    std::vector<std::string> args;
    bool main_process;
  };
  // The match needs the whole prefix "--type=" at the start of an argument: the .pdf path has it
  // in the middle, "--type" lacks the equals sign, and "--types=x" differs before it.
  const Case cases[] = {
      {{"Kelmoria"}, true},
      {{"Kelmoria", "--type=renderer"}, false},
      {{"Kelmoria", "/home/u/a", "--type=gpu-process", "--x"}, false},
      {{"Kelmoria", "/home/u/my--type=file.pdf"}, true},
      {{"Kelmoria", "--type"}, true},
      {{"Kelmoria", "--types=x"}, true},
      {{"--type=zygote"}, true},  // the program's own name is never a switch
      {{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(IsMainProcess(c.args), c.main_process);
  }
  EXPECT_TRUE(IsBrowserProcess());  // this test binary runs without "--type="
}

TEST(CefRuntimeTest, SubProcessReturnsItsExitCodeWithoutStartingTheEngine) {
  CCefRuntime runtime;
  const char* argv[] = {"Kelmoria", "--type=renderer"};
  // Here 0 is the sub-process's exit code; the main process gets 1 from a successful start.
  EXPECT_EQ(runtime.Initialize(2, argv), 0);
  EXPECT_FALSE(webengine::GetEngine().IsInitialized());
}

TEST(CefRuntimeTest, MainProcessStartsAndStopsTheEngineOnce) {
  {
    CCefRuntime runtime;
    const char* argv[] = {"Kelmoria", "--multi-threaded-message-loop"};
    EXPECT_EQ(runtime.Initialize(2, argv), 1);
    EXPECT_TRUE(webengine::GetEngine().IsInitialized());
    runtime.Shutdown();
    EXPECT_FALSE(webengine::GetEngine().IsInitialized());
    // A repeated shutdown must be harmless, and the destructor follows it. The next block then
    // proves the engine can start again in the same process.
    runtime.Shutdown();
  }
  {
    CCefRuntime runtime;
    const char* argv[] = {"Kelmoria"};
    EXPECT_EQ(runtime.Initialize(1, argv), 1);
  }  // the destructor shuts the engine down
  EXPECT_FALSE(webengine::GetEngine().IsInitialized());
}

TEST(CefRuntimeTest, LoopServesGlibUntilAnotherThreadAsksItToQuit) {
  CCefRuntime runtime;
  const char* argv[] = {"Kelmoria"};
  ASSERT_EQ(runtime.Initialize(1, argv), 1);
  struct State {
    CCefRuntime* runtime;
    bool idle_ran = false;
    os::ThreadPtr quitter;
  } state{&runtime};
  // A GLib source runs inside the loop; it has another thread end the loop.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* s = static_cast<State*>(data);
        s->idle_ran = true;
        s->quitter = os::CreateThread([s]() -> DWORD {
          s->runtime->QuitMessageLoop();
          return 0;
        });
        // Removing the source makes it run once; otherwise a later pass could start a second
        // thread and replace quitter.
        return G_SOURCE_REMOVE;
      },
      &state);
  runtime.RunMessageLoop();
  EXPECT_TRUE(state.idle_ran);
  ASSERT_TRUE(state.quitter);
  // The thread uses state and runtime, both on this stack, so it must finish before they go out of
  // scope.
  EXPECT_EQ(state.quitter->Wait(INFINITE), WAIT_OBJECT_0);
}

TEST(CefRuntimeTest, QuitBeforeTheLoopEndsItAfterEarlierMessages) {
  CCefRuntime runtime;
  const char* argv[] = {"Kelmoria"};
  ASSERT_EQ(runtime.Initialize(1, argv), 1);
  os::EnsureMessageQueue();
  os::PostThreadMessage(os::GetCurrentThreadId(), WM_USER + 5, 0, 0);
  // The quit request is made before the loop runs, so it has to be kept, yet must not overtake the
  // message posted above.
  runtime.QuitMessageLoop();
  runtime.RunMessageLoop();
  os::MSG msg;
  EXPECT_FALSE(os::PeekMessage(&msg, 0, 0, 0, os::PM_REMOVE));  // the earlier message was taken
}

}  // namespace
