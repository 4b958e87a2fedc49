// Both fake peers on loopback and the engine pointed at them, with a short re-poll interval;
// the engine's settings come back when the test ends.
#pragma once

#include <gtest/gtest.h>

#include "core/http_client.h"
#include "engine/engine_settings.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"
#include "fakes/fake_peer_settings.h"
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
    SetEngineSettings(fakes::FakePeerSettings(server_, pay_, kRepollMs));
  }

  void TearDown() override { SetEngineSettings(saved_); }

  fakes::FakeConversionServer server_;
  fakes::FakePayService pay_;

 private:
  EngineSettings saved_;
};
