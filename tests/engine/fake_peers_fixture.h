// Both fake peers on loopback and the engine pointed at them, with a short re-poll interval;
// the engine's settings come back when the test ends.
#pragma once

#include <gtest/gtest.h>

#include "core/http_client.h"
#include "engine/engine_settings.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"
#include "fakes/test_ca.h"

class FakePeersTest : public ::testing::Test {
 protected:
  static constexpr DWORD kRepollMs = 20;

  static void SetUpTestSuite() {
    HttpClient::GlobalInit();
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
  }

  void SetUp() override {
    saved_ = GetEngineSettings();
    EngineSettings settings;
    settings.convert_base_url = server_.BaseUrl();
    settings.pay_base_url = pay_.BaseUrl();
    settings.sign_salt = "test-salt-12";
    settings.pay_public_key = pay_.ModulusDecimal();
    settings.pay_flag_key = "test-flag-key-of-27-letters";
    settings.default_email = "nobody@kelmoria.test";
    settings.repoll_interval_ms = kRepollMs;
    SetEngineSettings(settings);
  }

  void TearDown() override { SetEngineSettings(saved_); }

  fakes::FakeConversionServer server_;
  fakes::FakePayService pay_;

 private:
  EngineSettings saved_;
};
