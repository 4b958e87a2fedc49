// The command channel's decoder: what a sender's bytes turn into, and what is dropped.
#include "app/shell/command_decoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/cipher.h"
#include "platform/text_codec.h"

namespace {

// Builds commands the way a sender would, feeds them to DecodeCommand and checks which alternative
// of the returned variant comes out. Text fields are Base64 over UTF-8 inside the JSON, and the
// finished JSON is enciphered as a whole, so a message passes through B64 first and Seal last. A
// readable command arrives as its own struct with wide strings, while bytes that cannot be read as
// one arrive as std::monostate. A bad field inside a readable login only loses that field's value.
constexpr char kKey[] = "Kq7#mR2v";

std::string B64(const std::string& utf8) { return Base64Encode(utf8); }

// The default key is the one the tests also hand to DecodeCommand. Passing another key gives bytes
// of a proper length that decipher to something else, which is how the wrong-key case is made.
std::string Seal(const std::string& json, const char* key = kKey) { return DesEncrypt(key, json); }

struct NothingCase {
  const char* what;
  std::string bytes;
};

TEST(DecodeCommandTest, LoginCarriesEveryFieldAndKeepsAnExistingHeadPicture) {
  // The decoder keeps headPic only when it names an existing file, so one has to be written first.
  // The temporary stream closes at the end of its statement, before the decoding starts, and the
  // three bytes in it show that the content is not checked.
  const std::string pic = ::testing::TempDir() + "头像.png";
  std::ofstream(pic) << "png";
  const std::string json = R"({"type":"login","loginType":3,"userID":")" + B64("u-42") +
                           R"(","headPic":")" + B64(pic) + R"(","username":")" + B64("小明") +
                           R"(","email":")" + B64("a@b.cn") + R"("})";
  const DecodedCommand command = DecodeCommand(Seal(json), kKey);
  const auto* login = std::get_if<LoginCommand>(&command);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->login_type, 3);
  EXPECT_EQ(login->user_id, L"u-42");
  EXPECT_EQ(login->head_pic, os::Utf8ToWide(pic));
  EXPECT_EQ(login->nickname, L"小明");
  EXPECT_EQ(login->email, L"a@b.cn");
}

TEST(DecodeCommandTest, LoginFieldsThatDoNotHoldDegradeOneByOne) {
  struct Case {
    const char* what;
    std::string json;
    int login_type;
    std::wstring user_id;
    std::wstring head_pic;
  };
  // A field that does not hold falls back to 0 or an empty string and leaves its neighbours alone:
  // loginType "7" as a string gives 0, not 7, while userID still arrives as "u".
  const Case cases[] = {
      {"loginType a string", R"({"type":"login","loginType":"7","userID":")" + B64("u") + R"("})",
       0, L"u", L""},
      {"loginType missing", R"({"type":"login","userID":")" + B64("u") + R"("})", 0, L"u", L""},
      {"headPic naming no file",
       R"({"type":"login","loginType":1,"headPic":")" + B64("/nowhere/x.png") + R"("})", 1, L"",
       L""},
      {"userID not base64", R"({"type":"login","loginType":2,"userID":"@@@"})", 2, L"", L""},
      {"userID missing", R"({"type":"login"})", 0, L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedCommand command = DecodeCommand(Seal(c.json), kKey);
    const auto* login = std::get_if<LoginCommand>(&command);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->login_type, c.login_type);
    EXPECT_EQ(login->user_id, c.user_id);
    EXPECT_EQ(login->head_pic, c.head_pic);
  }
}

TEST(DecodeCommandTest, AddFileCarriesPathAndPassword) {
  const std::string json = R"({"type":"addpdf2word","pdf":")" + B64("/home/u/报告.pdf") +
                           R"(","password":")" + B64("密码1") + R"("})";
  const DecodedCommand command = DecodeCommand(Seal(json), kKey);
  const auto* add = std::get_if<AddFileCommand>(&command);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->path, L"/home/u/报告.pdf");
  EXPECT_EQ(add->password, L"密码1");

  // An empty path is still an add-file command and not std::monostate, so whoever receives the
  // command has to expect one.
  const DecodedCommand empty = DecodeCommand(Seal(R"({"type":"addpdf2word","pdf":""})"), kKey);
  ASSERT_TRUE(std::holds_alternative<AddFileCommand>(empty));
  EXPECT_TRUE(std::get<AddFileCommand>(empty).path.empty());
}

TEST(DecodeCommandTest, BadBytesGiveNothing) {
  // The full sealed text is a multiple of 8 bytes long, so cutting three bytes from it below
  // leaves a broken last block.
  const std::string good = Seal(R"({"type":"addpdf2word","pdf":")" + B64("/a.pdf") + R"("})");
  const NothingCase cases[] = {
      {"no type", Seal(R"({"pdf":")" + B64("/a.pdf") + R"("})")},
      {"unknown type", Seal(R"({"type":"format-disk"})")},
      {"wrong key", Seal(R"({"type":"addpdf2word","pdf":""})", "Wrong!!!")},
      {"length not a multiple of 8", good.substr(0, good.size() - 3)},
      {"not JSON", Seal("type=addpdf2word")},
      {"a JSON array", Seal(R"(["type","login"])")},
      {"plain text never enciphered", R"({"type":"addpdf2word","pdf":""})"},
      {"empty", ""},
  };
  for (const NothingCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(DecodeCommand(c.bytes, kKey)));
  }
}

TEST(DecodeCommandTest, UsesTheConfiguredKey) {
  const std::string json = R"({"type":"addpdf2word","pdf":")" + B64("/a.pdf") + R"("})";
  // DecodeCommand gets no key here and has to fall back to the one GetCommandKey() returns, the
  // same one that sealed the text.
  EXPECT_TRUE(
      std::holds_alternative<AddFileCommand>(DecodeCommand(Seal(json, GetCommandKey().c_str()))));
}

}  // namespace
