// The updater's entry: the client record at every start, then the report or the daily
// check that the command asks for. The program's main is a thin shell over this.
#pragma once

#include <functional>
#include <string>

#include "updater/client_info.h"

namespace updater {

// Shows an offered update (the program: the update windows).
using ShowUpdate = std::function<void(const CClientInfo& info)>;

// `command` is the program's arguments joined by blanks. The record is filled and its
// registry values written before the command is looked at. After "data=": a leading
// "install" reports the installation, a leading "uninstall" the removal, and "run" anywhere
// runs the daily check, which may show the update. Always 0.
int RunKelmoriadata(const std::wstring& command, const ClientSources& sources,
                    const ShowUpdate& show_update);

}  // namespace updater
