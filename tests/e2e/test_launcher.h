// A window of ours that plays the outside launcher: it records the first message of the
// user range (0x400 and above) it is sent, and with it the handle the program sent along. Like
// the launcher, it takes from other processes the message it names on the command line
// (kNamedMessage) and the one of the shared block.
#pragma once

#include "platform/window.h"

namespace e2e {

class TestLauncher {
 public:
  static constexpr UINT kNamedMessage = 1025;

  TestLauncher();
  ~TestLauncher();
  TestLauncher(const TestLauncher&) = delete;
  TestLauncher& operator=(const TestLauncher&) = delete;

  os::HWND hwnd() const { return hwnd_; }
  // 0 until a message came.
  UINT message() const { return message_; }
  WPARAM wparam() const { return wparam_; }

 private:
  static LRESULT Proc(os::HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

  // One launcher at a time: the window procedure has no pointer back to its object.
  static inline UINT message_ = 0;
  static inline WPARAM wparam_ = 0;
  os::HWND hwnd_ = 0;
};

}  // namespace e2e
