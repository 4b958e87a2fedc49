/*
 * Builds a signed and encrypted parameter text in a fixed order. A package lists its own pairs,
 * Finish puts the common pairs before them, the flag is computed over all of that, and the result
 * is encrypted block by block and encoded. The flag covers exactly the text before it, so a pair
 * added after signing would not be covered.
 */
#include "engine/pay_package.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>

#include "core/cipher.h"
#include "engine/convert_session.h"
#include "engine/engine_settings.h"
#include "engine/machine_id.h"

namespace {

// These deleters let unique_ptr free the OpenSSL objects on every early return below.
struct BnDeleter {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
struct ParamBldDeleter {
  void operator()(OSSL_PARAM_BLD* bld) const { OSSL_PARAM_BLD_free(bld); }
};
struct ParamDeleter {
  void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
struct PKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PKeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyDeleter>;
using PKeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PKeyCtxDeleter>;

PKeyPtr MakePublicKey(const std::string& modulus_decimal) {
  BIGNUM* raw_n = nullptr;
  // Given a null pointer, BN_dec2bn allocates the number itself, and it returns 0 on failure; n
  // takes ownership right after.
  if (modulus_decimal.empty() || BN_dec2bn(&raw_n, modulus_decimal.c_str()) == 0) return nullptr;
  std::unique_ptr<BIGNUM, BnDeleter> n(raw_n);
  std::unique_ptr<BIGNUM, BnDeleter> e(BN_new());
  if (!e || BN_set_word(e.get(), RSA_F4) != 1) return nullptr;
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldDeleter> bld(OSSL_PARAM_BLD_new());
  // The builder only refers to the numbers until OSSL_PARAM_BLD_to_param copies them, so n and e
  // must stay alive until then.
  if (!bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1) {
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, ParamDeleter> params(OSSL_PARAM_BLD_to_param(bld.get()));
  PKeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return nullptr;
  return PKeyPtr(key);
}

// Encrypts one block; false when the library refuses.
bool EncryptBlock(EVP_PKEY* key, const unsigned char* data, size_t size, std::string& out) {
  PKeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
    return false;
  }
  size_t length = 0;
  // With a null output the call only reports how much room a block needs; the second call writes
  // it and sets the true length.
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &length, data, size) != 1) return false;
  std::string block(length, '\0');
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(block.data()), &length, data,
                       size) != 1) {
    return false;
  }
  block.resize(length);
  out += block;
  return true;
}

std::string Base64(const std::string& bytes) {
  if (bytes.empty()) return std::string();
  // Four characters for each started group of 3 bytes, plus the terminating zero that
  // EVP_EncodeBlock writes: 256 bytes need 4 * 86 + 1 = 345. The resize below cuts the zero off.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

}  // namespace

std::string MakePayCommonText() {
  return "userid=" + GetConvertSession().Get().memberId + "&mid=" + GetMachineId() +
         "&clienttype=3&";
}

// The text must end with "&", or "flag=" would run into the last pair; that "&" is hashed too.
std::string MakePayFlag(const std::string& text, const std::string& flag_key) {
  return text + "flag=" + Md5Hex(text + flag_key);
}

std::string RsaEncryptToUrlText(const std::string& text, const std::string& modulus_decimal) {
  PKeyPtr key = MakePublicKey(modulus_decimal);
  if (!key) return std::string();
  const int key_size = EVP_PKEY_get_size(key.get());
  if (key_size <= 11) return std::string();
  // PKCS#1 v1.5 padding takes at least 11 bytes of each block. A 2048-bit key has 256 bytes and
  // leaves 245 for text, so 300 bytes go out as blocks of 245 and 55 and become 512 encrypted
  // bytes.
  const size_t block = static_cast<size_t>(key_size - 11);
  std::string encrypted;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t offset = 0; offset < text.size(); offset += block) {
    // A refused block ends the text; what was encrypted before it is still sent.
    if (!EncryptBlock(key.get(), data + offset, std::min(block, text.size() - offset), encrypted)) {
      break;
    }
  }
  // Encoded once over all blocks together, so padding characters can stand only at the very end.
  std::string encoded = Base64(encrypted);
  std::string url;
  for (char c : encoded) {
    // Form decoding reads a bare "+" as a space, which would spoil the base64 text.
    if (c == '+') {
      url += "%2B";
    } else {
      url += c;
    }
  }
  return url;
}

std::string CPayBasePackage::Finish(const std::string& pairs) {
  // One copy of the settings supplies both the flag key and the public key.
  const EngineSettings settings = GetEngineSettings();
  return RsaEncryptToUrlText(MakePayFlag(MakePayCommonText() + pairs, settings.pay_flag_key),
                             settings.pay_public_key);
}

std::string CPayPackage::PlainText() const {
  return "converttype=" + std::to_string(converttype) +
         "&filesize=" + std::to_string(static_cast<uint64_t>(static_cast<int64_t>(filesize))) +
         "&fileflag=" + std::to_string(fileflag) + "&";
}

std::string CPayPackage::Build() const { return Finish(PlainText()); }

// Entries are numbered from 1 in list order, and the digit after the size is 0 for online, 1 for
// local: 500 bytes online and 700 local give "filenum=2&file1=500_0&file2=700_1&".
std::string CPayEnoughPackage::PlainText() const {
  std::string text = "filenum=" + std::to_string(files.size()) + "&";
  for (size_t i = 0; i < files.size(); ++i) {
    text += "file" + std::to_string(i + 1) + "=" + std::to_string(files[i].size) + "_" +
            (files[i].online ? "0" : "1") + "&";
  }
  return text;
}

std::string CPayEnoughPackage::Build() const { return Finish(PlainText()); }
