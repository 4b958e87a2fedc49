// A fake pay service over HTTP with an RSA key pair of its own: it decrypts and checks
// the "userInfo" parameter and answers pay orders and pay-flag queries as scripted.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_http_server.h"
#include "fakes/test_ca.h"

namespace fakes {

class FakePayService {
 public:
  // The decrypted parameters of one query; `flag_ok` when its "flag" digest matched.
  struct Query {
    std::string path;
    std::string plain_text;
    std::map<std::string, std::string> params;
    bool decrypted = false;
    bool flag_ok = false;
  };

  // A key pair of `key_bits` bits, made once per process and size.
  explicit FakePayService(int key_bits = 1024);

  std::string BaseUrl() const { return server_.BaseUrl(); }
  FakeHttpServer& http() { return server_; }
  // The public key as the client takes it: the modulus in decimal.
  std::string ModulusDecimal() const;
  int KeyBytes() const;
  void SetFlagKey(const std::string& key);

  // The pay-order answer (default: a flat JSON object with a balance); "2" means an empty
  // purse. A queued reply answers the next order only.
  void SetOrderReply(FakeReply reply);
  void QueueOrderReply(FakeReply reply);
  void SetPayFlagReply(FakeReply reply);

  std::vector<Query> Orders() const;
  std::vector<Query> PayFlagQueries() const;

  // Decrypts a "userInfo" value; false when it does not decrypt.
  bool Decrypt(const std::string& user_info, std::string& plain) const;

 private:
  FakeReply OnQuery(const ReceivedRequest& request, bool order);

  EVP_PKEY* key_ = nullptr;  // shared by every fake of the same key size
  mutable std::mutex mutex_;
  std::string flag_key_ = "test-flag-key-of-27-letters";
  FakeReply order_reply_;
  std::deque<FakeReply> queued_orders_;
  FakeReply pay_flag_reply_;
  std::vector<Query> orders_;
  std::vector<Query> pay_flags_;
  // Last, so it stops serving before the state its handler uses is destroyed.
  FakeHttpServer server_;
};

}  // namespace fakes
