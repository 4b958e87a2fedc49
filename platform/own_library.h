// Libraries of our own that are loaded only when first needed (a converter, the web engine).
#pragma once

namespace os {

// The symbol `symbol` of `library`, found by name: the dynamic loader looks in the search path
// of the object that asks, which is our own folder. The library is never closed: its threads
// and registered types may outlive any holder. Null when the library or the symbol cannot be
// had; the reason goes to stderr, saying that `feature` is unavailable. Callers keep the result.
void* OpenOwnLibrarySymbol(const char* library, const char* symbol, const char* feature);

}  // namespace os
