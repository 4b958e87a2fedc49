// A library with the account module's name that must never be loaded: placed in the working
// folder and on the library path, it marks itself loaded in the file the test names.
#include <cstdio>
#include <cstdlib>

namespace {

struct LoadMark {
  LoadMark() {
    const char* path = std::getenv("KELM_DECOY_MARKER");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "w")) std::fclose(file);
  }
};
const LoadMark mark;

}  // namespace

extern "C" __attribute__((visibility("default"))) void NewAccountAPI(void** out) {
  if (out != nullptr) *out = nullptr;
}
