/*
 * Points the programs at the fake servers by collecting their addresses and keys into one set of
 * settings, and can switch the member service to a paying member's reply. The addresses belong to
 * servers this object owns, so it must outlive the programs that use them.
 */
#include "e2e/fake_peers.h"

#include "fakes/test_ca.h"

namespace e2e {

FakePeers::FakePeers() = default;

// SetFault here installs an ordinary 200 reply: vipflag 1, a principal of 12 and viptimes 3,
// whatever the request says.
void FakePeers::GiveMembersBalance() {
  member_.SetFault("/api/member/info",
                   fakes::FakeReply{200, "application/json",
                                    R"({"code":0,"vipflag":1,"memberid":9,"principalAmount":12,)"
                                    R"("donationAmount":0,"viptimes":3,"donationtimes":0})"});
}

// Keys are read from the fakes that hold them, and stats_secret is the constant update_ was built
// with, so both sides agree. Numbers go in as text because each value is a string.
ConfigValues FakePeers::Settings() const {
  const std::string update = update_.BaseUrl();
  return {
      {"http",
       {{"ca_bundle", fakes::TestCa::Get().ca_file().string()},
        {"connect_timeout", "30"},
        {"stall_timeout", "60"}}},
      {"network", {{"probe_host", ""}}},
      {"conversion",
       {{"base_url", conversion_.BaseUrl()},
        {"sign_salt", "test-salt-12"},
        {"default_email", "nobody@kelmoria.test"},
        {"repoll_interval_ms", "50"}}},
      {"pay",
       {{"base_url", pay_.BaseUrl()},
        {"public_key", pay_.ModulusDecimal()},
        {"flag_key", "test-flag-key-of-27-letters"}}},
      {"member",
       {{"base_url", member_.BaseUrl()},
        {"session_poll_seconds", "0"},
        {"token_public_key", member_.PublicKeyHex()},
        {"param_key", "e2e-key"}}},
      {"app", {{"product_url", web_.Url("/")}}},
      {"account", {{"site_url", web_.Url("")}}},
      {"update",
       {{"stats_url", update},
        {"version_url", update},
        {"stats_secret", kStatsSecret},
        {"request_timeout", "30"},
        {"download_port", std::to_string(update_.port())}}},
      {"signing", {{"publisher_key", signer_.PublicKeyBase64()}}},
      {"companion",
       {{"reader_url", update_.Url(kReaderPath)}, {"editor_url", update_.Url(kEditorPath)}}},
      {"contact",
       {{"chat_link", "tencent://message/?uin=800012345"},
        {"chat_number", "800012345"},
        {"phone", "400-888-1234"},
        {"email", "service@kelmoria.example"}}},
  };
}

}  // namespace e2e
