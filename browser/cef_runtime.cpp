/*
 * Starts and stops the browser engine around the UI thread's message loop. Initialize turns a
 * sub-process away, notes the calling thread, installs the default engine if none is set and
 * starts it. started_ records success, so Shutdown, which the destructor also runs, does nothing
 * after a failed start or a second call. RunMessageLoop and QuitMessageLoop meet through
 * loop_thread_, the thread that receives WM_QUIT.
 */
#include "browser/cef_runtime.h"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_client.h"
#include "components/webengine/web_engine.h"
#include "platform/message_queue.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {

constexpr std::string_view kTypeSwitch = "--type=";
constexpr std::string_view kMultiThreadedLoop = "--multi-threaded-message-loop";

// With `prefix` set, "--type=gpu" matches "--type="; without it the whole argument must be equal.
// A null argv or a null entry matches nothing.
bool HasArgument(int argc, const char* const* argv, std::string_view wanted, bool prefix) {
  for (int i = 1; i < argc && argv; ++i) {  // argv[0] is the program, never a switch
    if (!argv[i]) continue;
    const std::string_view arg(argv[i]);
    if (prefix ? arg.starts_with(wanted) : arg == wanted) return true;
  }
  return false;
}

}  // namespace

bool IsBrowserProcess(int argc, const char* const* argv) {
  return !HasArgument(argc, argv, kTypeSwitch, true);
}

// If the command line cannot be read there are no arguments, and the process counts as the main
// one.
bool IsBrowserProcess() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char c : all) {
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) args.push_back(current);
  std::vector<const char*> argv;
  argv.reserve(args.size());
  // These pointers borrow the strings in `args`, which must stay unchanged until the test returns.
  for (const auto& a : args) argv.push_back(a.c_str());
  return IsBrowserProcess(static_cast<int>(argv.size()), argv.data());
}

CCefRuntime::CCefRuntime() = default;

CCefRuntime::~CCefRuntime() { Shutdown(); }

int CCefRuntime::Initialize(int argc, const char* const* argv) {
  if (!IsBrowserProcess(argc, argv)) return 0;
  loop_thread_ = os::GetCurrentThreadId();
  if (!webengine::HasEngine()) webengine::SetEngine(webengine::CreateDefaultEngine());
  webengine::EngineSettings settings;
  settings.request_headers = CBrowserClient::RequestHeaders();
  settings.multi_threaded_message_loop = HasArgument(argc, argv, kMultiThreadedLoop, false);
  started_ = webengine::GetEngine().Initialize(settings);
  return started_ ? 1 : 0;
}

void CCefRuntime::RunMessageLoop() {
  os::EnsureMessageQueue();
  os::ServeMainContext();
  // Without an earlier Initialize in the main process, this is what lets QuitMessageLoop reach the
  // loop from another thread.
  if (loop_thread_ == 0) loop_thread_ = os::GetCurrentThreadId();
  os::MSG msg;
  while (os::GetMessage(&msg, 0, 0, 0)) {
    os::TranslateMessage(&msg);
    os::DispatchMessage(&msg);
  }
}

void CCefRuntime::QuitMessageLoop() {
  const DWORD thread = loop_thread_ ? loop_thread_ : os::GetCurrentThreadId();
  os::PostThreadMessage(thread, WM_QUIT, 0, 0);
}

void CCefRuntime::Shutdown() {
  if (!started_) return;
  started_ = false;
  webengine::GetEngine().Shutdown();
}
