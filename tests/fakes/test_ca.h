// A throw-away certificate authority and a server certificate for 127.0.0.1 and localhost,
// made in memory when first asked for, so HTTPS fakes never ship a key.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>

namespace fakes {

struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct PKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyDeleter>;

class TestCa {
 public:
  // The process-wide authority; its PEM file lives in a private temporary folder that is
  // removed at exit.
  static const TestCa& Get();

  X509* ca_cert() const { return ca_cert_.get(); }
  X509* server_cert() const { return server_cert_.get(); }
  EVP_PKEY* server_key() const { return server_key_.get(); }
  // PEM file of the authority: what a client trusts to reach the HTTPS fakes.
  const std::filesystem::path& ca_file() const { return ca_file_; }

  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;
  ~TestCa();

 private:
  TestCa();

  PKeyPtr ca_key_;
  X509Ptr ca_cert_;
  PKeyPtr server_key_;
  X509Ptr server_cert_;
  std::filesystem::path dir_;
  std::filesystem::path ca_file_;
};

}  // namespace fakes
