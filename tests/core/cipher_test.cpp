/*
 * Checks DES, MD5 and Base64 against known answers and their own inverses, then the file versions
 * of DES and where the keys come from. The DES functions share one format: blocks enciphered
 * independently, with one to eight bytes of padding at the end and no header. Failures in the
 * string functions come back as an empty string, which a caller cannot tell from an empty plain
 * text. The key tests change settings shared by the whole process and reload them before they end.
 */
#include "core/cipher.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/app_config.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The loop variable is unsigned so that bytes from 0x80 up give an index of 0 to 15: 0x85 becomes
// "85".
std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Takes two digits at a time and ignores an odd one at the end.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

// Exactly eight bytes, the size of a DES key, so it is neither padded nor cut.
const std::string kKey = Unhex("133457799bbcdff1");

TEST(DesTest, KnownAnswerWithAPaddingBlock) {
  // The classic single-DES example: 0123456789abcdef -> 85e813540f0ab405; a whole block of
  // plain text gains a full block of padding (eight 0x08 bytes).
  const std::string enciphered = DesEncrypt(kKey, Unhex("0123456789abcdef"));
  // The second half equals the result for empty text on the next line: both are the same padding
  // block, and no block depends on the one before it.
  EXPECT_EQ(Hex(enciphered), "85e813540f0ab405fdf2e174492922f8");
  EXPECT_EQ(Hex(DesEncrypt(kKey, "")), "fdf2e174492922f8");  // empty text: one padding block
  EXPECT_EQ(Hex(DesDecrypt(kKey, enciphered)), "0123456789abcdef");
}

TEST(DesTest, LengthsGrowByOneToEightBytes) {
  for (size_t n : {0u, 1u, 7u, 8u, 9u, 1023u, 1024u, 1025u, 3000u}) {
    const std::string plain(n, 'p');
    const std::string enciphered = DesEncrypt("key", plain);
    // Padding is added even to whole blocks: 7 bytes give 8, 8 give 16, 1023 give 1024 and 1024
    // give 1032.
    EXPECT_EQ(enciphered.size(), (n / 8 + 1) * 8) << n;
    EXPECT_EQ(DesDecrypt("key", enciphered), plain) << n;
  }
}

TEST(DesTest, ChunkingDoesNotChangeTheResult) {
  // 1024 bytes: the chunk size. The result is the 1024 bytes enciphered block by block,
  // then one full padding block.
  std::string plain(1024, '\0');
  // The pattern repeats only after 256 bytes, so neighbouring blocks differ and a swapped block
  // would show.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7);
  const std::string enciphered = DesEncrypt(kKey, plain);
  ASSERT_EQ(enciphered.size(), 1032u);
  // A block's result depends on that block and the key alone, so it can be computed separately.
  // The outer substr drops the padding block that the short text gains.
  EXPECT_EQ(enciphered.substr(0, 8), DesEncrypt(kKey, plain.substr(0, 8)).substr(0, 8));
  EXPECT_EQ(enciphered.substr(1016, 8), DesEncrypt(kKey, plain.substr(1016, 8)).substr(0, 8));
  EXPECT_EQ(Hex(enciphered.substr(1024)), "fdf2e174492922f8");
}

TEST(DesTest, ShortKeysArePaddedWithZerosAndLongKeysCut) {
  const std::string plain = "hello";
  // The explicit length of 8 keeps the zeros, which a plain C string would end at.
  EXPECT_EQ(DesEncrypt("key", plain), DesEncrypt(std::string("key\0\0\0\0\0", 8), plain));
  EXPECT_EQ(Hex(DesEncrypt(std::string("key\0\0\0\0\0", 8), plain)), "6abeb7e4dfcbaa66");
  EXPECT_EQ(DesEncrypt("12345678XXXX", plain), DesEncrypt("12345678", plain));
  // The low bit of each key byte is DES parity and ignored: "8" and "9" make the same key.
  EXPECT_EQ(DesEncrypt("12345679", plain), DesEncrypt("12345678", plain));
  // "0" and "8" differ in bit 3, which is part of the key, not in the parity bit.
  EXPECT_NE(DesEncrypt("12345670", plain), DesEncrypt("12345678", plain));
}

TEST(DesTest, WrongKeyOrDamagedTextGivesNothing) {
  const std::string enciphered = DesEncrypt("right", std::string(3000, 'x'));
  // The text carries no checksum, so only bad padding can give a wrong key away. Key and text are
  // fixed, so the outcome is the same on each run.
  EXPECT_EQ(DesDecrypt("wrong", enciphered), "");
  // 3007 bytes are not a whole number of blocks.
  EXPECT_EQ(DesDecrypt("right", enciphered.substr(0, enciphered.size() - 1)), "");
  EXPECT_EQ(DesDecrypt("right", ""), "");
}

TEST(DesTest, DesCryptMeasuresAndRespectsTheRoom) {
  const std::string plain(20, 'a');
  const auto* input = reinterpret_cast<const unsigned char*>(plain.data());
  size_t length = 0;
  // With no output buffer the call only measures: 20 bytes need three blocks, 24 bytes.
  EXPECT_TRUE(DesCrypt("k", input, plain.size(), nullptr, &length, false));
  EXPECT_EQ(length, 24u);
  unsigned char out[24] = {};
  // The length is the buffer's room on the way in and the bytes written on the way out. 16 is too
  // little for 24, and it is set again before the next call.
  size_t room = 16;
  EXPECT_FALSE(DesCrypt("k", input, plain.size(), out, &room, false));
  room = sizeof(out);
  EXPECT_TRUE(DesCrypt("k", input, plain.size(), out, &room, false));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), room), DesEncrypt("k", plain));
  EXPECT_FALSE(DesCrypt("k", input, plain.size(), out, nullptr, false));
}

class DesFileTest : public ::testing::Test {
 protected:
  fs::path dir_ = testenv::MakeDir("des_files");
  std::wstring Path(const char* name) const { return (dir_ / name).wstring(); }
};

TEST_F(DesFileTest, EncryptThenDecryptReplacesLongerTargets) {
  testenv::WriteFile(dir_ / "plain.xml", "<root userid='1'/>");
  ASSERT_TRUE(DesEncryptFile("cachekey", Path("plain.xml"), Path("cache.dat")));
  // The file holds just what DesEncrypt returns, with nothing around it.
  EXPECT_EQ(testenv::ReadFile(dir_ / "cache.dat"), DesEncrypt("cachekey", "<root userid='1'/>"));
  // The old target is longer than the 18 bytes that replace it, so a leftover tail would show.
  testenv::WriteFile(dir_ / "out.xml", std::string(500, 'o'));
  ASSERT_TRUE(DesDecryptFile("cachekey", Path("cache.dat"), Path("out.xml")));
  EXPECT_EQ(testenv::ReadFile(dir_ / "out.xml"), "<root userid='1'/>");
  EXPECT_EQ(ReadDecryptedFile("cachekey", Path("cache.dat")), "<root userid='1'/>");
}

TEST_F(DesFileTest, MissingOrEmptySourcesFailWithoutCreatingFiles) {
  EXPECT_EQ(ReadDecryptedFile("k", Path("none.dat")), "");
  EXPECT_FALSE(fs::exists(dir_ / "none.dat"));  // reading creates nothing
  EXPECT_FALSE(DesDecryptFile("k", Path("none.dat"), Path("out.xml")));
  EXPECT_FALSE(fs::exists(dir_ / "out.xml"));
  testenv::WriteFile(dir_ / "empty", "");
  // An empty source is an error for files, although DesEncrypt accepts empty text and gives one
  // padding block.
  EXPECT_FALSE(DesEncryptFile("k", Path("empty"), Path("enc")));
  EXPECT_FALSE(DesDecryptFile("k", Path("empty"), Path("dec")));
  EXPECT_FALSE(fs::exists(dir_ / "enc"));
  testenv::WriteFile(dir_ / "plain", "data");
  EXPECT_FALSE(DesEncryptFile("k", Path("plain"), Path("no/such/folder/enc")));
  // A wrong key leaves the old target as it was.
  ASSERT_TRUE(DesEncryptFile("k", Path("plain"), Path("enc")));
  testenv::WriteFile(dir_ / "dec", "old");
  // The result has to be checked before the target is opened for writing, or the old content would
  // be lost.
  EXPECT_FALSE(DesDecryptFile("other", Path("enc"), Path("dec")));
  EXPECT_EQ(testenv::ReadFile(dir_ / "dec"), "old");
}

TEST(Md5Test, Rfc1321Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : vectors) EXPECT_EQ(Md5Hex(std::string_view(text)), digest);
  // A null pointer is refused only with a length. With length 0 it counts as empty input and gives
  // the digest of the empty string.
  EXPECT_EQ(Md5Hex(nullptr, 3), "");
  EXPECT_EQ(Md5Hex(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Base64Test, DecodeTable) {
  // The decoder is strict: one fault anywhere rejects the whole text, even when earlier groups
  // were good. The results are std::string because one of them contains zero bytes.
  const std::pair<const char*, std::string> cases[] = {
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"5Lit5paH", "中文"},
      {"AAD/", std::string("\0\0\xff", 3)},
      {"", ""},
      {"QUJ", ""},
      {"QUJDR", ""},  // not whole groups
      {"Q!JD", ""},
      {"QU JD", ""},
      {"QQ==QUJD", ""},  // padding inside
      {"Q===", ""},
      {"====", ""},
      {"QUJD\n", ""},
  };
  for (const auto& [text, bytes] : cases)
    EXPECT_EQ(Base64Decode(std::string_view(text)), bytes) << text;
  EXPECT_EQ(Base64Decode(nullptr, 4), "");
}

TEST(Base64Test, EncodeRoundTrips) {
  EXPECT_EQ(Base64Encode("A"), "QQ==");
  EXPECT_EQ(Base64Encode("AB"), "QUI=");
  EXPECT_EQ(Base64Encode("ABC"), "QUJD");
  EXPECT_EQ(Base64Encode(""), "");
  std::string all;
  // All byte values, zero included. 256 is one more than a multiple of three, so the text ends in
  // two padding signs.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
  unsigned char out[3] = {};
  // The block version returns the number of bytes written, and 0 for a text that is not in whole
  // groups of four.
  EXPECT_EQ(Base64DecodeBlock(out, "QUI=", 4), 2u);
  EXPECT_EQ(Base64DecodeBlock(out, "QUI", 3), 0u);
}

TEST(KeySettingsTest, KeysComeFromTheSettingsFileOrTheirDefaults) {
  // The test deletes and rewrites the file named here, so the variable must point to one that may
  // be lost.
  const char* path = std::getenv("KELMORIA_CONFIG");
  ASSERT_NE(path, nullptr);
  std::error_code ec;
  // With the error code this does not throw, whether or not the file is there.
  fs::remove(path, ec);
  utils::AppConfig::Reload();
  EXPECT_EQ(GetCommandKey(), "Kq7#mR2v");
  EXPECT_EQ(GetCacheKey(), "Zt4!wL8p");
  // Only one key is set, which shows that each falls back to its default on its own.
  testenv::WriteFile(path, "[crypto]\ncommand_key=abcdefgh\n");
  utils::AppConfig::Reload();
  EXPECT_EQ(GetCommandKey(), "abcdefgh");
  EXPECT_EQ(GetCacheKey(), "Zt4!wL8p");
  fs::remove(path, ec);
  // Puts the defaults back for later tests, since the loaded settings outlive this one.
  utils::AppConfig::Reload();
}

TEST(KeySettingsTest, TheShippedSettingsFileHoldsTheDefaults) {
  // A separate object, so the settings shared by the process stay as they are.
  utils::AppConfig shipped;
  // The build copies the file beside the programs.
  ASSERT_TRUE(shipped.LoadFile((testenv::BinDir() / "kelmoria.ini").wstring()));
  // Read straight from the file's values: GetCommandKey would fall back to its default and hide a
  // missing entry.
  EXPECT_EQ(shipped.GetString("crypto", "command_key", ""), "Kq7#mR2v");
  EXPECT_EQ(shipped.GetString("crypto", "cache_key", ""), "Zt4!wL8p");
}

}  // namespace
