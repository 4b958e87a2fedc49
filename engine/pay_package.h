// The "userInfo" parameter of the pay service's queries: a parameter text signed with an MD5
// "flag", RSA-encrypted with the pay service's public key and base64-encoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPayBasePackage {
 public:
  virtual ~CPayBasePackage() = default;
  // The finished "userInfo" value; the base builds nothing.
  virtual std::string Build() const { return std::string(); }

 protected:
  // The finished value of a package whose own pairs are `pairs` ("key=value&" each).
  static std::string Finish(const std::string& pairs);
};

// The pay order of one file.
class CPayPackage : public CPayBasePackage {
 public:
  CPayPackage(int32_t convert_type, int32_t file_size, int32_t file_flag)
      : converttype(convert_type), filesize(file_size), fileflag(file_flag) {}
  std::string Build() const override;
  // The text before signing and encryption.
  std::string PlainText() const;

  int32_t converttype;
  int32_t filesize;
  int32_t fileflag;  // 0 online, 1 local
};

struct PayFileEntry {
  uint64_t size = 0;
  bool online = true;
};

// What a batch of files will cost.
class CPayEnoughPackage : public CPayBasePackage {
 public:
  explicit CPayEnoughPackage(std::vector<PayFileEntry> entries) : files(std::move(entries)) {}
  std::string Build() const override;
  std::string PlainText() const;

  std::vector<PayFileEntry> files;
};

// "userid=..&mid=..&clienttype=3&": the pairs every package starts with.
std::string MakePayCommonText();
// `text` followed by "flag=" and the MD5 of the text and the flag key.
std::string MakePayFlag(const std::string& text, const std::string& flag_key);
// PKCS#1 v1.5 blocks under the public key (decimal modulus, exponent 65537), base64 without
// line breaks, "+" written as "%2B". Empty when the key is unusable.
std::string RsaEncryptToUrlText(const std::string& text, const std::string& modulus_decimal);
