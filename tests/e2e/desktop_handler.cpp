/*
 * Writes a shell script and registers it through a desktop entry and a defaults list, so that
 * opening an address runs the script, which appends it to a log that Opened reads back. Both XDG
 * variables must be set before construction: a path cannot be built from a null pointer.
 */
#include "e2e/desktop_handler.h"

#include <cstdlib>
#include <sstream>

#include "support/test_env.h"

namespace e2e {

namespace fs = std::filesystem;

DesktopHandler::DesktopHandler() {
  const fs::path data = std::getenv("XDG_DATA_HOME");
  const fs::path config = std::getenv("XDG_CONFIG_HOME");
  log_ = testenv::Root() / "opened-by-desktop.log";
  const fs::path script = testenv::Root() / "e2e-open";
  testenv::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                 log_.string() + "'; done\n");
  fs::permissions(script, fs::perms::owner_all);
  const char* kinds[] = {"x-scheme-handler/http",    "x-scheme-handler/https",
                         "x-scheme-handler/tencent", "inode/directory",
                         "application/pdf",          "text/plain"};
  std::string mime_types;
  std::string defaults = "[Default Applications]\n";
  // The entry must claim a type and the list must choose it: text/plain adds "text/plain;" to one
  // and "text/plain=e2e-open.desktop" to the other.
  for (const char* kind : kinds) {
    mime_types += std::string(kind) + ";";
    defaults += std::string(kind) + "=e2e-open.desktop\n";
  }
  testenv::WriteFile(data / "applications" / "e2e-open.desktop",
                     "[Desktop Entry]\nType=Application\nName=e2e open\nExec=" + script.string() +
                         " %u\nMimeType=" + mime_types + "\nNoDisplay=true\n");
  testenv::WriteFile(config / "mimeapps.list", defaults);
}

// Reads the log afresh on each call, so a caller may poll it.
std::vector<std::string> DesktopHandler::Opened() const {
  std::vector<std::string> lines;
  std::istringstream in(testenv::ReadFile(log_));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace e2e
