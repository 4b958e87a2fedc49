/*
 * Makes a fresh key pair in the constructor, then uses it to export the public half as base64 and
 * to make SHA-256 signatures through OpenSSL. SignFile reads a whole file, hands its bytes to Sign
 * and writes out the result. After construction a failure shows as an empty string or false, not
 * as an exception.
 */
#include "fakes/test_signer.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fakes {

TestSigner::TestSigner(KeyKind kind) {
  switch (kind) {
    case KeyKind::kEcP256:
      key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
      break;
    case KeyKind::kRsa2048:
      key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
      break;
    case KeyKind::kRsa1024:
      key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024));
      break;
  }
  if (!key_) throw std::runtime_error("cannot make a test key");
}

TestSigner::~TestSigner() { EVP_PKEY_free(key_); }

std::string TestSigner::PublicKeyBase64() const {
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(key_, &der);
  if (length <= 0) return "";
  // Base64 turns 3 bytes into 4 characters, rounded up, and EVP_EncodeBlock adds a NUL. For 91
  // bytes that is 4 * 31 + 1 = 125, cut to 124 below.
  std::string out(4 * ((static_cast<size_t>(length) + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), der, length);
  OPENSSL_free(der);
  out.resize(static_cast<size_t>(written));
  return out;
}

std::string TestSigner::Sign(const std::string& data) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string signature;
  size_t length = 0;
  if (ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key_) == 1 &&
      EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()),
                     data.size()) == 1) {
    signature.resize(length);
    if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1) {
      // The length from the first call is only an upper bound: an ECDSA signature in DER varies in
      // size, so the string is trimmed to what was written.
      signature.resize(length);
    } else {
      signature.clear();
    }
  }
  EVP_MD_CTX_free(ctx);
  return signature;
}

bool TestSigner::SignFile(const std::filesystem::path& file,
                          const std::filesystem::path& signature) const {
  std::ifstream in(file, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return false;
  const std::string sig = Sign(data);
  if (sig.empty()) return false;
  std::ofstream out(signature, std::ios::binary | std::ios::trunc);
  out << sig;
  return static_cast<bool>(out);
}

}  // namespace fakes
