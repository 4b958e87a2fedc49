// A publisher key made at test time, to sign installers the way the release process does
// (a detached SHA-256 signature, as `openssl dgst -sha256 -sign` writes it).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;  // NOLINT: OpenSSL's own declaration

namespace fakes {

class TestSigner {
 public:
  enum class KeyKind { kEcP256, kRsa2048, kRsa1024 };

  explicit TestSigner(KeyKind kind = KeyKind::kEcP256);
  ~TestSigner();
  TestSigner(const TestSigner&) = delete;
  TestSigner& operator=(const TestSigner&) = delete;

  // The public key as base64 of its DER form: the value of [signing] publisher_key.
  std::string PublicKeyBase64() const;
  // The DER signature of `data`.
  std::string Sign(const std::string& data) const;
  // Writes the signature of the file's bytes to `signature`.
  bool SignFile(const std::filesystem::path& file, const std::filesystem::path& signature) const;

 private:
  EVP_PKEY* key_ = nullptr;
};

}  // namespace fakes
