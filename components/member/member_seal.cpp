/*
 * Turns bytes into URL-safe text and back, and builds the signing, checking and sealing of short
 * texts on top of that. The base64url and hex helpers sit underneath: keys arrive as hex and are
 * decoded on each call, except the HMAC key, which is used as raw bytes. No state is kept between
 * calls. Failures come back as an empty optional where an empty text could be a valid result, and
 * as an empty string from the two functions that build output. OpenSSL objects are held by
 * unique_ptr with the deleters below, so the early returns release them.
 */
#include "components/member/member_seal.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

#include "core/cipher.h"

namespace member {

namespace {

struct PKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// SealText and OpenSealedText both compute offsets from these sizes, so changing one makes texts
// sealed earlier unreadable. 12 bytes is the default GCM nonce length, which is why neither
// function sets it.
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// AES-256 needs exactly 32 bytes, that is 64 hex digits. The length is checked here because
// OpenSSL gets a bare pointer and would read past a shorter key.
std::optional<std::string> Key32(std::string_view hex) {
  auto key = HexDecode(hex);
  if (!key || key->size() != 32) return std::nullopt;
  return key;
}

}  // namespace

std::string Base64UrlEncode(std::string_view bytes) {
  std::string text = Base64Encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

// Maps the URL-safe alphabet back to the standard one and restores the padding, so "NDI" becomes
// "NDI=" and decodes to "42".
std::optional<std::string> Base64UrlDecode(std::string_view text) {
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-') {
      c = '+';
    } else if (c == '_') {
      // The standard characters and '=' are refused here, since after the mapping they could no
      // longer be told from translated ones.
      c = '/';
    } else if (c == '+' || c == '/' || c == '=') {
      return std::nullopt;
    }
  }
  // A last group of one character carries 6 bits, less than a byte, so no input encodes to such a
  // length.
  if (standard.size() % 4 == 1) return std::nullopt;
  while (standard.size() % 4 != 0) standard.push_back('=');
  // Empty input is a valid encoding of nothing. It must return before the decode, where an empty
  // result is taken as failure.
  if (standard.empty()) return std::string();
  std::string bytes = Base64Decode(standard);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<std::string> HexDecode(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  // Two digits make a byte, high one first: "1f" gives 1 * 16 + 15 = 31.
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

std::optional<std::string> VerifySignedToken(std::string_view token,
                                             std::string_view public_key_hex) {
  const size_t dot = token.find('.');
  // Exactly one dot is accepted, so the split into payload and signature has one reading.
  if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view signed_part = token.substr(0, dot);
  auto payload = Base64UrlDecode(signed_part);
  auto signature = Base64UrlDecode(token.substr(dot + 1));
  auto raw_key = HexDecode(public_key_hex);
  if (!payload || !signature || !raw_key || raw_key->size() != 32) return std::nullopt;
  std::unique_ptr<EVP_PKEY, PKeyDeleter> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(*raw_key), raw_key->size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!key || !ctx) return std::nullopt;
  // The digest argument stays null because Ed25519 does its own hashing; it also works in one
  // shot, hence the single EVP_DigestVerify over the whole message.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return std::nullopt;
  }
  // The signature covers the encoded payload as it stands in the token, not the decoded bytes. The
  // payload is handed out after this check has passed.
  if (EVP_DigestVerify(ctx.get(), Bytes(*signature), signature->size(), Bytes(signed_part),
                       signed_part.size()) != 1) {
    return std::nullopt;
  }
  return payload;
}

std::string MakeSignedParameter(std::string_view user_id, std::string_view key, int64_t now) {
  if (key.empty()) return std::string();
  const std::string u = Base64UrlEncode(user_id);
  const std::string t = std::to_string(now);
  // '.' is outside the base64url alphabet, so id and time cannot run into each other. For id "42"
  // at time 1000 the message is "NDI.1000" and the result starts "u=NDI&t=1000&s=".
  const std::string message = u + "." + t;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), Bytes(message), message.size(),
            mac, &mac_length)) {
    return std::string();
  }
  return "u=" + u + "&t=" + t +
         "&s=" + Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(mac), mac_length));
}

std::string SealText(std::string_view plain, std::string_view key_hex) {
  auto key = Key32(key_hex);
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!key || !ctx) return std::string();
  // GCM adds no padding, so the cipher text is as long as `plain`: 5 bytes give 12 + 5 + 16 = 33
  // bytes, or 44 characters once encoded.
  std::string out(kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  // A fresh nonce for each text, since GCM loses its protection when one repeats under the same
  // key. Sealing the same text twice therefore gives different results.
  if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) return std::string();
  int length = 0;
  auto* body = nonce + kNonceBytes;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(*key), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), body, &length, Bytes(plain), static_cast<int>(plain.size())) !=
          1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          body + plain.size()) != 1) {
    return std::string();
  }
  return Base64UrlEncode(out);
}

std::optional<std::string> OpenSealedText(std::string_view sealed, std::string_view key_hex) {
  auto key = Key32(key_hex);
  auto bytes = Base64UrlDecode(sealed);
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  // The minimum of 28 bytes keeps the subtraction below from wrapping around. Exactly 28 is a
  // sealed empty text.
  if (!key || !bytes || !ctx || bytes->size() < kNonceBytes + kTagBytes) return std::nullopt;
  const size_t body_size = bytes->size() - kNonceBytes - kTagBytes;
  auto* nonce = reinterpret_cast<unsigned char*>(bytes->data());
  std::string plain(body_size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  int length = 0;
  // The tag has to be set before EVP_DecryptFinal_ex, which compares it. Until that succeeds
  // `plain` is unverified, so a failure drops it.
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(*key), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &length, nonce + kNonceBytes,
                        static_cast<int>(body_size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                          nonce + kNonceBytes + body_size) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + length, &length) != 1) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace member
