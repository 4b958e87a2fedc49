/*
 * Loads a shared library, looks up one symbol in it and reports either failure on stderr.
 */
#include "platform/own_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace os {

void* OpenOwnLibrarySymbol(const char* library, const char* symbol, const char* feature) {
  // RTLD_NOW makes unresolved symbols fail here, where they can be reported, and not at a later
  // call.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Reading dlerror clears it, so the text is fetched once.
    const char* reason = dlerror();
    std::fprintf(stderr, "%s is unavailable: %s\n", feature, reason != nullptr ? reason : library);
    return nullptr;
  }
  void* found = dlsym(handle, symbol);
  if (found == nullptr) {
    std::fprintf(stderr, "%s is unavailable: %s has no %s\n", feature, library, symbol);
  }
  return found;
}

}  // namespace os
