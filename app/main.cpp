// The entry of Kelmoria.
#include <sys/resource.h>

#include <clocale>

#include "app/run_application.h"

namespace {

// The process's instance handle, as the GUI context and the account module receive it.
void* g_instance = nullptr;

// A crash must leave nothing behind: a core file would hold the user's documents and
// passwords. No handler is installed, so a crash still ends the process with its signal.
void ForbidCoreDumps() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  ForbidCoreDumps();
  g_instance = &g_instance;
  return RunApplication(g_instance, argc, argv);
}
