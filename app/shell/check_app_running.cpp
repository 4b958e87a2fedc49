#include "app/shell/check_app_running.h"

#include <unistd.h>

#include "gui/window_controller.h"
#include "platform/window.h"

CheckAppRunning::CheckAppRunning() : thread_(this, this) {}

CheckAppRunning::~CheckAppRunning() { Stop(); }

void CheckAppRunning::Start(const wchar_t* class_name) {
  window_.store(gui::FindInstanceWindow(class_name));
  thread_.Start();
}

void CheckAppRunning::Stop() {
  stop_.store(1);
  wake_.Set();
  thread_.Stop();
}

void CheckAppRunning::Run(utils::Thread*) {
  while (stop_.load() == 0) {
    if (!os::IsWindow(window_.load())) {
      // _exit, not exit: the main thread may be blocked in a send to the vanished window,
      // and no exit handler may run beside it.
      _exit(0);
    }
    wake_.Wait(kPollMs);
  }
}
