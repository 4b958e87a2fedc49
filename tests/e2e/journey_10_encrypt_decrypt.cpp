// Journey 10, encrypt and decrypt: encrypting asks for a password (an empty one gives "请设置
// 访问密码" and the popup stays) and the print and edit restrictions, and writes x_加密.pdf,
// AES-256 with both restricted; decrypting a protected PDF uses the password given when it was
// added and writes an unprotected x_解密.pdf with the same pages and text.
#include <filesystem>
#include <string>

#include "e2e/pdf_page_steps.h"
#include "localconvert/pdf_samples.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using e2e::kDecryptPage;
using e2e::kEncryptPage;

class EncryptDecryptJourney : public e2e::PdfPageJourney {};

TEST_F(EncryptDecryptJourney, EncryptWithBothRestrictionsThenDecryptWithThePassword) {
  const fs::path in = MakeDir("in");
  ASSERT_TRUE(pdfsamples::MakeTextPdf((in / "x.pdf").string(), 4));
  const fs::path encrypted = OutputFolder(kEncryptPage) / "x_加密.pdf";

  Step("encrypt-popup");
  ASSERT_NE(Start(), nullptr);
  SignIn();
  OpenPage(kEncryptPage);
  AddFile(kEncryptPage, in / "x.pdf");
  ASSERT_TRUE(WaitRow(kEncryptPage, 0));
  ClickAt(PageView(kEncryptPage, L"start"));
  ASSERT_TRUE(WaitPopups(1, "the encrypt popup"));
  ClickPopup("pdf_encrypt.xml", L"ok");
  ASSERT_TRUE(WaitPopups(2, "the empty-password alert"));
  SaveScreen("encrypt-empty-password");
  AnswerAlert();

  Step("encrypt");
  TypeInPopup("pdf_encrypt.xml", L"edit", "pw");
  ClickPopup("pdf_encrypt.xml", L"disablePrint");
  ClickPopup("pdf_encrypt.xml", L"disableEdit");
  SaveScreen("encrypt-popup");
  ClickPopup("pdf_encrypt.xml", L"ok");
  ASSERT_TRUE(WaitPdf(encrypted, "pw"));
  ASSERT_TRUE(WaitPopups(1, "the success alert"));
  AnswerAlert("alert_completed.xml", L"cancel");
  EXPECT_EQ(PageCount(encrypted), -1) << "opens without the password";
  const std::string shown = Encryption(encrypted, "pw");
  EXPECT_NE(shown.find("AESv3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("print high resolution: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("modify other: not allowed"), std::string::npos) << shown;

  Step("decrypt");
  // The open-file dialog is typed into: the protected copy goes under a plain name.
  fs::copy_file(encrypted, in / "locked.pdf");
  OpenPage(kDecryptPage);
  AddFile(kDecryptPage, in / "locked.pdf");
  ASSERT_TRUE(WaitPopups(1, "the password popup"));
  TypeInPopup("pdf_decrypt.xml", L"edit", "pw");
  ClickPopup("pdf_decrypt.xml", L"ok");
  ASSERT_TRUE(WaitPopups(0, "the password popup closed"));
  ASSERT_TRUE(WaitRow(kDecryptPage, 0));
  ClickAt(PageView(kDecryptPage, L"start"));
  const fs::path decrypted = OutputFolder(kDecryptPage) / "locked_解密.pdf";
  ASSERT_TRUE(WaitPdf(decrypted));
  ASSERT_TRUE(WaitPopups(1, "the success alert"));
  AnswerAlert("alert_completed.xml", L"cancel");
  EXPECT_NE(Encryption(decrypted, "").find("File is not encrypted"), std::string::npos);
  EXPECT_EQ(PageCount(decrypted), 4);
  EXPECT_EQ(PdfText(decrypted), PdfText(in / "x.pdf"));
  EXPECT_TRUE(peers().conversion().Uploads().empty());
  EXPECT_TRUE(peers().pay().Orders().empty());
}

}  // namespace
