// Installer checks: only a file signed by the configured publisher key passes; every other
// case deletes the installer and its signature; a started installer runs from its argv.
#include "core/installer_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/app_config.h"
#include "core/text_util.h"
#include "fakes/test_signer.h"
#include "platform/registry.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using fakes::TestSigner;

namespace {

// Replaces the whole config file, so any other setting in it is gone, then reloads so that the
// next check works with the new key. An empty key stands for no publisher configured.
// KELMORIA_CONFIG must be set before the first call.
void SetPublisherKey(const std::string& key) {
  testenv::WriteFile(std::getenv("KELMORIA_CONFIG"), "[signing]\npublisher_key=" + key + "\n");
  utils::AppConfig::Reload();
}

class InstallerCheckTest : public ::testing::Test {
 protected:
  // Also called by hand for each row of the case table, so it has to rebuild the installer from
  // nothing.
  void SetUp() override {
    dir_ = testenv::MakeDir("installer");
    installer_ = dir_ / "setup.bin";
    testenv::WriteFile(installer_, "installer bytes \x01\x02\x03");
  }
  // The configuration outlives a single test, so the key is cleared to keep it from reaching the
  // next one.
  void TearDown() override { SetPublisherKey(""); }

  std::wstring Installer() const { return Utf8ToWide(installer_.string()); }
  // Appends to the full file name: setup.bin gives setup.bin.sig, whereas replacing the extension
  // would give setup.sig.
  fs::path Signature() const { return fs::path(installer_.string() + ".sig"); }

  fs::path dir_;
  fs::path installer_;
};

TEST_F(InstallerCheckTest, OnlyTheConfiguredPublishersSignaturePasses) {
  static TestSigner ec(TestSigner::KeyKind::kEcP256);
  static TestSigner rsa(TestSigner::KeyKind::kRsa2048);
  static TestSigner other(TestSigner::KeyKind::kEcP256);
  static TestSigner weak(TestSigner::KeyKind::kRsa1024);
  struct Case {
    const char* name;
    const TestSigner* configured;  // null: no key set
    const TestSigner* signer;      // null: no signature file
    // Runs after signing, so a changed installer no longer matches the signature beside it. Null
    // leaves both files as they are.
    std::function<void(const fs::path& installer, const fs::path& sig)> tamper;
    bool trusted;
  };
  const Case cases[] = {
      {"ec key", &ec, &ec, nullptr, true},
      {"rsa 2048 key", &rsa, &rsa, nullptr, true},
      {"no signature", &ec, nullptr, nullptr, false},
      {"another key", &ec, &other, nullptr, false},
      {"no key configured", nullptr, &ec, nullptr, false},
      {"rsa key below 2048 bits", &weak, &weak, nullptr, false},
      {"one changed byte", &ec, &ec,
       [](const fs::path& installer, const fs::path&) {
         std::string bytes = testenv::ReadFile(installer);
         // Turns the "t" of "installer" (0x74) into "u" (0x75); the length stays the same, so only
         // the content can give the change away.
         bytes[3] ^= 1;
         testenv::WriteFile(installer, bytes);
       },
       false},
      {"signature is not DER", &ec, &ec,
       [](const fs::path&, const fs::path& sig) { testenv::WriteFile(sig, "garbage"); }, false},
      {"empty signature", &ec, &ec,
       [](const fs::path&, const fs::path& sig) { testenv::WriteFile(sig, ""); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A rejected case deletes the installer, so each row needs a new one.
    SetUp();
    SetPublisherKey(c.configured ? c.configured->PublicKeyBase64() : "");
    if (c.signer) ASSERT_TRUE(c.signer->SignFile(installer_, Signature()));
    if (c.tamper) c.tamper(installer_, Signature());
    const auto verdict = utils::CheckInstaller(Installer());
    EXPECT_EQ(verdict == utils::InstallerVerdict::kTrusted, c.trusted);
    // Both files share the verdict's fate: kept when trusted, gone otherwise. The row without a
    // signature passes the second check trivially.
    EXPECT_EQ(fs::exists(installer_), c.trusted);
    EXPECT_EQ(fs::exists(Signature()), c.trusted);
  }
}

TEST_F(InstallerCheckTest, FetchesTheSignatureBesideTheAddress) {
  TestSigner signer;
  SetPublisherKey(signer.PublicKeyBase64());
  std::wstring asked;
  // Signs the installer as it is on disk at the time of the call, and keeps the address so the
  // test can see that ".sig" was appended to it.
  const auto fetch = [&](const std::wstring& url, const std::wstring& target) {
    asked = url;
    testenv::WriteFile(WideToUtf8(target), signer.Sign(testenv::ReadFile(installer_)));
    return true;
  };
  EXPECT_EQ(utils::FetchAndCheckInstaller(L"http://h/a/setup.bin", Installer(), fetch),
            utils::InstallerVerdict::kTrusted);
  EXPECT_EQ(asked, L"http://h/a/setup.bin.sig");

  // The call above left a correctly signed installer behind, so this also shows that an earlier
  // good signature does not make up for a failed download.
  const auto failing = [](const std::wstring&, const std::wstring&) { return false; };
  EXPECT_EQ(utils::FetchAndCheckInstaller(L"http://h/a/setup.bin", Installer(), failing),
            utils::InstallerVerdict::kRejected);
  EXPECT_FALSE(fs::exists(installer_));
  EXPECT_FALSE(fs::exists(Signature()));
}

TEST_F(InstallerCheckTest, StartsACheckedInstallerFromItsArgv) {
  TestSigner signer;
  SetPublisherKey(signer.PublicKeyBase64());
  // SetUp has already written setup.bin, so the copy must be allowed to overwrite it. Signing
  // comes afterwards because the signature covers the copied bytes.
  fs::copy_file(testenv::BinDir().parent_path() / "tests" / "kelm_test_installer", installer_,
                fs::copy_options::overwrite_existing);
  ASSERT_TRUE(signer.SignFile(installer_, Signature()));
  const fs::path record = dir_ / "argv.txt";
  // The child inherits the environment, so both variables must be set before it starts.
  setenv("KELM_INSTALLER_RECORD", record.c_str(), 1);
  setenv("KELM_INSTALLER_MODE", "fail", 1);
  auto process = utils::StartCheckedInstaller(Installer(), {"/S", "/D=/a folder/with blank"},
                                              utils::InstallerStdio::kDevNull);
  ASSERT_NE(process, nullptr);
  // The exit code and the record are final only once the process has ended, so the wait comes
  // first.
  EXPECT_EQ(process->Wait(30000), WAIT_OBJECT_0);
  EXPECT_EQ(process->exit_code(), 1u);
  EXPECT_EQ(testenv::ReadFile(record), "/S\n/D=/a folder/with blank\n");
  struct stat st {};
  ASSERT_EQ(stat(installer_.c_str(), &st), 0);
  // The mask drops the file type bits; 0700 lets the owner alone read, write and run the file.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A file changed after the download is never started.
  std::string bytes = testenv::ReadFile(installer_);
  // The signature from before stays in place, so the start has to check the bytes again instead of
  // relying on the earlier success.
  bytes[bytes.size() / 2] ^= 1;
  testenv::WriteFile(installer_, bytes);
  EXPECT_EQ(utils::StartCheckedInstaller(Installer(), {}, utils::InstallerStdio::kDevNull),
            nullptr);
  EXPECT_FALSE(fs::exists(installer_));
  unsetenv("KELM_INSTALLER_RECORD");
  unsetenv("KELM_INSTALLER_MODE");
}

TEST_F(InstallerCheckTest, TheTestInstallerInstallsAsTheContractSays) {
  const fs::path program = testenv::BinDir().parent_path() / "tests" / "kelm_test_installer";
  struct Case {
    const char* mode;
    bool registered;
  };
  for (const Case c : {Case{"ok", true}, Case{"noreg", false}}) {
    SCOPED_TRACE(c.mode);
    const fs::path folder = testenv::MakeDir("opt") / "Kelm Reader";
    // The value outlives a run; without this, "noreg" would find the directory that "ok"
    // registered.
    os::RegDeleteValue(os::RegRoot::kCurrentUser, L"Software\\Kelm Reader", L"directory");
    setenv("KELM_INSTALLER_MODE", c.mode, 1);
    auto process = os::Process::Spawn(program.string(), {"/S", "/D=" + folder.string()});
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(process->Wait(30000), WAIT_OBJECT_0);
    // Both modes exit with 0, so the exit code alone does not tell whether the directory was
    // registered.
    EXPECT_EQ(process->exit_code(), 0u);
    EXPECT_EQ(access((folder / "Kelm Reader").c_str(), X_OK), 0);
    const auto directory =
        os::RegReadString(os::RegRoot::kCurrentUser, L"Software\\Kelm Reader", L"directory");
    EXPECT_EQ(directory.has_value(), c.registered);
    // Read only when present, since "noreg" leaves the optional empty.
    if (directory) EXPECT_EQ(*directory, Utf8ToWide(folder.string()));
  }
  unsetenv("KELM_INSTALLER_MODE");
}

}  // namespace
