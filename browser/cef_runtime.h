// The browser engine's life in the program: the sub-process test, start, the one message loop
// of the UI thread (the window layer's, which also serves GLib's main context) and shutdown.
#pragma once

#include "platform/win_types.h"

// False when this process is a browser sub-process: one of its arguments begins with
// "--type=". An argument that merely contains "--type" (a file name) does not count. The
// overload without arguments reads the process's own command line.
bool IsBrowserProcess(int argc, const char* const* argv);
bool IsBrowserProcess();

class CCefRuntime {
 public:
  CCefRuntime();
  ~CCefRuntime();  // shuts the engine down when Shutdown was not called
  CCefRuntime(const CCefRuntime&) = delete;
  CCefRuntime& operator=(const CCefRuntime&) = delete;

  // In a sub-process: that process's exit code (0; the engine starts no helper copies of the
  // program). In the main process: 1 when the engine started, 0 when it cannot run. The
  // switch "--multi-threaded-message-loop" is accepted and ignored. The calling thread becomes
  // the thread whose loop QuitMessageLoop ends.
  int Initialize(int argc, const char* const* argv);
  // Runs the calling thread's message loop until WM_QUIT; its waits serve GLib's main context.
  void RunMessageLoop();
  // Posts WM_QUIT to the loop's thread (any thread may call it).
  void QuitMessageLoop();
  // Stops the engine; later calls do nothing.
  void Shutdown();

 private:
  bool started_ = false;
  DWORD loop_thread_ = 0;
};
