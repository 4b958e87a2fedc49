/*
 * Enciphers and deciphers byte strings and whole files with single DES, and offers MD5, base64 and
 * the configured keys beside it. The DES calls all end in RunDes, which works in memory; the file
 * functions read the whole source, transform it and replace the target only if the result is not
 * empty. Failure is mostly shown as an empty string, so partial output is dropped on the way up,
 * except in DesCrypt, which hands it out with its length. The cipher and its library context are
 * created on first use and shared afterwards.
 */
#include "core/cipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <mutex>

#include "core/app_config.h"
#include "core/file_stream.h"

namespace {

// Both the DES block size and the number of key bytes used.
constexpr size_t kBlock = 8;
constexpr size_t kChunk = 1024;

// Used when kelmoria.ini does not name the keys (8 ASCII characters each).
constexpr const char* kDefaultCommandKey = "Kq7#mR2v";
constexpr const char* kDefaultCacheKey = "Zt4!wL8p";

// Single DES lives in OpenSSL 3's legacy provider. It is loaded into a library context of
// our own so the rest of the process keeps the default set of algorithms. Both live until
// the process ends.
const EVP_CIPHER* DesEcb() {
  // Function statics are initialized once even when threads race here. A null result is remembered
  // too, so after a failed provider load the DES calls keep failing until the process ends.
  static OSSL_LIB_CTX* const context = OSSL_LIB_CTX_new();
  static const EVP_CIPHER* const cipher = []() -> const EVP_CIPHER* {
    // Loading a provider by hand stops OpenSSL from adding the default one to the context by
    // itself, so both are named.
    if (!context || !OSSL_PROVIDER_load(context, "legacy") ||
        !OSSL_PROVIDER_load(context, "default")) {
      return nullptr;
    }
    return EVP_CIPHER_fetch(context, "DES-ECB", nullptr);
  }();
  return cipher;
}

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Runs the cipher over the input in chunks of 1024 bytes; only the last is final. Returns
// false on a provider error; `out` then holds what the earlier chunks produced.
bool RunDes(std::string_view key, const unsigned char* input, size_t length, bool decipher,
            std::string& out) {
  out.clear();
  const EVP_CIPHER* cipher = DesEcb();
  // A null input is accepted with length 0, which an empty string_view may well pass.
  if (!cipher || (!input && length != 0)) return false;
  std::array<unsigned char, kBlock> des_key{};
  // Takes at most 8 bytes of the key; the zeroed array supplies the padding of a shorter one.
  std::copy_n(key.begin(), std::min(key.size(), kBlock), des_key.begin());
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
  if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, des_key.data(), nullptr,
                                    decipher ? 0 : 1) != 1) {
    return false;
  }
  // An update may release a block held back from the previous chunk, so the buffer has room for
  // one block more than a chunk.
  std::array<unsigned char, kChunk + kBlock> work{};
  for (size_t done = 0; done < length; done += kChunk) {
    const size_t piece = std::min(kChunk, length - done);
    int produced = 0;
    if (EVP_CipherUpdate(context.get(), work.data(), &produced, input + done,
                         static_cast<int>(piece)) != 1) {
      return false;
    }
    out.append(reinterpret_cast<const char*>(work.data()), static_cast<size_t>(produced));
  }
  int produced = 0;
  // Enciphering adds the padding here: 2000 bytes go through as 1024 and 976, and this step adds 8
  // more, 2008 in all. Deciphering checks and strips the padding here, so a bad one is noticed
  // only after earlier blocks were produced.
  if (EVP_CipherFinal_ex(context.get(), work.data(), &produced) != 1) return false;
  out.append(reinterpret_cast<const char*>(work.data()), static_cast<size_t>(produced));
  return true;
}

std::string ReadWholeFile(const std::wstring& path) {
  utils::FileStream file(path, utils::FileStream::Mode::kRead);
  std::string bytes;
  if (file.ReadAll(bytes) < 0) return {};
  return bytes;
}

}  // namespace

// `length` is the room on entry and the count on return. The result is first built in a separate
// string, so `output` may be the same buffer as `input`. Measuring runs the full cipher as well.
bool DesCrypt(std::string_view key, const unsigned char* input, size_t input_length,
              unsigned char* output, size_t* length, bool decipher) {
  if (!length) return false;
  std::string produced;
  bool ok = RunDes(key, input, input_length, decipher, produced);
  if (!output) {
    *length = produced.size();
    return ok;
  }
  // `length` is left as it is here: a 16-byte result with room for 12 writes 12 bytes, keeps 12
  // and returns false.
  if (produced.size() > *length) {
    // Nothing past the caller's room is written.
    std::copy_n(produced.begin(), *length, output);
    return false;
  }
  std::copy(produced.begin(), produced.end(), output);
  *length = produced.size();
  return ok;
}

// An empty text still gives one full block of padding, 8 bytes, so an empty result means failure.
std::string DesEncrypt(std::string_view key, std::string_view plain) {
  std::string out;
  if (!RunDes(key, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), false,
              out)) {
    return {};
  }
  return out;
}

// An enciphered empty text also comes back empty, so the caller cannot tell it from a failure.
std::string DesDecrypt(std::string_view key, std::string_view enciphered) {
  std::string out;
  if (enciphered.empty() || !RunDes(key, reinterpret_cast<const unsigned char*>(enciphered.data()),
                                    enciphered.size(), true, out)) {
    return {};
  }
  return out;
}

std::string ReadDecryptedFile(std::string_view key, const std::wstring& path) {
  return DesDecrypt(key, ReadWholeFile(path));
}

bool DesDecryptFile(std::string_view key, const std::wstring& enciphered_path,
                    const std::wstring& plain_path) {
  const std::string plain = ReadDecryptedFile(key, enciphered_path);
  // The test comes first, so an existing target stays untouched when nothing was deciphered.
  return !plain.empty() &&
         utils::WriteFileAtomically(plain_path, plain, utils::FileStream::Privacy::kSecret);
}

bool DesEncryptFile(std::string_view key, const std::wstring& plain_path,
                    const std::wstring& enciphered_path) {
  const std::string plain = ReadWholeFile(plain_path);
  // A missing and an empty source look the same here. Without this test either would produce a
  // file holding just one block of padding.
  if (plain.empty()) return false;
  const std::string enciphered = DesEncrypt(key, plain);
  return !enciphered.empty() && utils::WriteFileAtomically(enciphered_path, enciphered,
                                                           utils::FileStream::Privacy::kSecret);
}

std::string Md5Hex(const void* data, uint64_t length) {
  // Null with length 0 is allowed and gives the digest of no bytes.
  if (!data && length != 0) return {};
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(data, static_cast<size_t>(length), digest.data(), &size, EVP_md5(), nullptr) !=
      1) {
    return {};
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // The high half of each byte comes first: 0x3a becomes "3" and then "a".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

std::string Md5Hex(std::string_view bytes) { return Md5Hex(bytes.data(), bytes.size()); }

namespace {

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// The number of "=" that end the text (0 to 2), or -1 when the text is not valid base64.
int PaddingOf(const char* text, size_t length) {
  // A length that passes is at least 4, so looking at the last two characters stays in range.
  if (length == 0 || length % 4 != 0) return -1;
  int padding = 0;
  if (text[length - 1] == '=') ++padding;
  if (padding == 1 && text[length - 2] == '=') ++padding;
  // Only the counted "=" at the end are skipped: "QQ==" gives 2, while "Q=Q=" meets a "=" at index
  // 1 and gives -1.
  for (size_t i = 0; i < length - static_cast<size_t>(padding); ++i) {
    if (!IsBase64Char(text[i])) return -1;
  }
  return padding;
}

}  // namespace

size_t Base64DecodeBlock(unsigned char* output, const char* text, size_t length) {
  if (!output || !text) return 0;
  // Checked beforehand because EVP_DecodeBlock is more lenient and trims blanks around the text.
  const int padding = PaddingOf(text, length);
  if (padding < 0 || length > static_cast<size_t>(INT32_MAX)) return 0;
  const int decoded = EVP_DecodeBlock(output, reinterpret_cast<const unsigned char*>(text),
                                      static_cast<int>(length));
  // Also catches the decoder's -1 when there is no padding to subtract. For "QQ==" it returns 3,
  // and 3 - 2 leaves the single byte "A".
  if (decoded < padding) return 0;
  // EVP_DecodeBlock counts the padding as zero bytes.
  return static_cast<size_t>(decoded - padding);
}

std::string Base64Decode(const char* text, size_t length) {
  if (!text || length == 0 || length % 4 != 0) return {};
  // Sized for the full groups, since the decoder also writes the padding's zero bytes: "QUJDRA=="
  // needs room for 6 and is then cut to 4.
  std::string out(length / 4 * 3, '\0');
  const size_t count =
      Base64DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), text, length);
  out.resize(count);
  return out;
}

std::string Base64Decode(std::string_view text) { return Base64Decode(text.data(), text.size()); }

std::string Base64Encode(std::string_view bytes) {
  // The bound keeps the encoded length within an int; larger input gives an empty result, just as
  // empty input does.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX) / 4 * 3) return {};
  // Four characters for each started group of 3 bytes, plus one for the zero that EVP_EncodeBlock
  // writes but does not count: 4 bytes need 9, and 8 remain.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

// Looked up on each call, so a reloaded configuration takes effect with the next one. The built-in
// key serves only when the setting is missing.
std::string GetCommandKey() {
  return utils::GetConfigString("crypto", "command_key", kDefaultCommandKey);
}

std::string GetCacheKey() {
  return utils::GetConfigString("crypto", "cache_key", kDefaultCacheKey);
}
