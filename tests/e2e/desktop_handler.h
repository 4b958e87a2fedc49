// The desktop's default handler for web addresses, folders and files, as the programs find it
// through GIO: a recorder installed in this binary's private XDG folders that writes every
// address it is asked to open, one a line, to a log.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

class DesktopHandler {
 public:
  // Installs the recorder under $XDG_DATA_HOME/applications and makes it the default in
  // $XDG_CONFIG_HOME/mimeapps.list.
  DesktopHandler();

  // The addresses opened so far, in order.
  std::vector<std::string> Opened() const;

 private:
  std::filesystem::path log_;
};

}  // namespace e2e
