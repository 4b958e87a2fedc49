// The one entry point of libkelm_webkit.so, the engine over WebKitGTK. The library (and with it
// WebKit and its hundred-odd libraries) is loaded when the first page is made, not at start.
#pragma once

#include "components/webengine/web_engine.h"

namespace webengine {

inline constexpr char kWebKitLibrary[] = "libkelm_webkit.so";
// The name under which the factory is exported.
inline constexpr char kWebKitFactoryName[] = "KelmWebKit_CreateEngine";

// A new WebKit engine taking the web-process extension from `extensions_dir` (empty: "webext"
// in the program's folder), owned by the caller, who deletes it through its virtual destructor.
using WebKitFactory = Engine* (*)(const char* extensions_dir);

}  // namespace webengine
