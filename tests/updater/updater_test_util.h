// Shared set-up of the updater tests: settings pointing at the fake endpoints, a client
// record of a fixed machine and day, and pictures for the update windows.
#pragma once

#include <filesystem>
#include <string>

#include "fakes/fake_update_service.h"
#include "updater/client_info.h"

namespace updater_test {

inline constexpr char kSecret[] = "0123456789abcdef0123456789ab";

// Writes the settings file: both endpoints and the download port at `service` (null: a
// port where nothing listens), the shared secret and the publisher key.
void WriteSettings(const fakes::FakeUpdateService* service, const std::string& publisher_key = "");

// A machine with no PCI adapter on 2021-3-3, unless changed.
ClientSources FixedSources();

// Removes every value under the updater's key (a first run).
void ClearUpdaterValues();

// Writes the seven pictures of the update windows (plain colours of the look) into
// `folder`/Data/up/.
void WriteSkinPictures(const std::filesystem::path& folder);

}  // namespace updater_test
