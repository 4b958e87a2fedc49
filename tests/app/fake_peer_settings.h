// The app tests name the fakes' engine settings as their own.
#pragma once

#include "fakes/fake_peer_settings.h"

namespace apptest {

using fakes::FakePeerSettings;

}  // namespace apptest
