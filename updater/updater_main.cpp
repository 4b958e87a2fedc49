// Kelmoriadata: statistics reports and the daily update check, started by the main program
// ("data=run") and by the installer and uninstaller ("data=install", "data=uninstall").
#include <curl/curl.h>

#include <clocale>
#include <string>

#include "core/text_util.h"
#include "platform/gtk/gtk_backend.h"
#include "updater/update_window.h"
#include "updater/updater_entry.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::wstring command;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command += L' ';
    command += AnsiToWide(argv[i]);
  }
  updater::RunKelmoriadata(command, ClientSources::System(), [](const CClientInfo& info) {
    // Without a display there is nobody to offer the update to.
    if (os::gtk::Initialize()) updater::RunUpdateUI(info);
  });
  curl_global_cleanup();
  return 0;
}
