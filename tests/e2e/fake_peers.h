// Every peer of the programs, started in-process on 127.0.0.1 for one journey: conversion
// server, pay service, member service, web site, update service with its file host, and the
// publisher key installers are signed with.
#pragma once

#include <map>
#include <string>

#include "fakes/fake_conversion_server.h"
#include "fakes/fake_member_service.h"
#include "fakes/fake_pay_service.h"
#include "fakes/fake_update_service.h"
#include "fakes/fake_web_site.h"
#include "fakes/test_signer.h"

namespace e2e {

// Settings file contents: section -> key -> value.
using ConfigValues = std::map<std::string, std::map<std::string, std::string>>;

class FakePeers {
 public:
  // Shared with the update service: salts the run reports' "flag" (28 letters).
  static constexpr char kStatsSecret[] = "0123456789abcdef0123456789ab";
  // Where the companion programs' installers are hosted on the update service.
  static constexpr char kReaderPath[] = "/files/kelmpdf_setup.exe";
  static constexpr char kEditorPath[] = "/files/kelmpdfeditor_setup.exe";

  FakePeers();

  fakes::FakeConversionServer& conversion() { return conversion_; }
  fakes::FakePayService& pay() { return pay_; }
  fakes::FakeMemberService& member() { return member_; }
  fakes::FakeWebSite& web() { return web_; }
  fakes::FakeUpdateService& update() { return update_; }
  fakes::TestSigner& signer() { return signer_; }

  // The member service answers every member's info with a paying member's: balance and
  // conversions left, so no advert follows a sign-in and a start asks the cost question.
  void GiveMembersBalance();

  // The settings naming every peer: the test authority, the publisher key, a short re-poll,
  // no session polling.
  ConfigValues Settings() const;

 private:
  fakes::FakeConversionServer conversion_;
  fakes::FakePayService pay_;
  fakes::FakeMemberService member_;
  fakes::FakeWebSite web_;
  fakes::FakeUpdateService update_{kStatsSecret};
  fakes::TestSigner signer_;
};

}  // namespace e2e
