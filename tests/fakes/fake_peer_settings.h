// Engine settings that point the conversion engine at the tests' fake conversion server and
// fake pay service, with a short re-poll so that status polling never slows a test.
#pragma once

#include "engine/engine_settings.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"

namespace fakes {

inline EngineSettings FakePeerSettings(const FakeConversionServer& server,
                                       const FakePayService& pay, DWORD repoll_ms = 20) {
  EngineSettings settings;
  settings.convert_base_url = server.BaseUrl();
  settings.pay_base_url = pay.BaseUrl();
  settings.sign_salt = "test-salt-12";
  settings.pay_public_key = pay.ModulusDecimal();
  settings.pay_flag_key = "test-flag-key-of-27-letters";
  settings.default_email = "nobody@kelmoria.test";
  settings.repoll_interval_ms = repoll_ms;
  return settings;
}

}  // namespace fakes
