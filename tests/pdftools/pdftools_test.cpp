// The PDF helper program as its callers see it: started with switches (and the password on
// its standard input), judged by its exit code and by the target file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "localconvert/pdf_samples.h"
#include "platform/process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "密码 pw\"1";

class PdfToolsProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(testenv::MakeDir("pdftools"));
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("plain.pdf"), 2, 1));
    ASSERT_TRUE(pdfsamples::EncryptPdf(Path("plain.pdf"), Path("locked 文件.pdf"), kPassword,
                                       "owner", true, true));
    ASSERT_TRUE(pdfsamples::EncryptPdf(Path("plain.pdf"), Path("simple.pdf"), "abc123", "owner",
                                       true, true));
    ASSERT_TRUE(pdfsamples::EncryptPdf(Path("plain.pdf"), Path("owner-only.pdf"), "", "owner",
                                       false, false));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }

  // Runs the program to its end; its exit code, or -1 when it did not start or end in time.
  static int Run(const std::vector<std::string>& args, const std::string& input = "") {
    const std::string program = (testenv::BinDir() / "Kelmpdftools").string();
    std::unique_ptr<os::Process> process = os::Process::SpawnWithInput(program, args, input);
    if (!process) return -1;
    if (process->Wait(60000) != WAIT_OBJECT_0) {
      process->Kill();
      return -1;
    }
    return static_cast<int>(process->exit_code());
  }

  // A fresh target path in a folder of its own.
  static std::string Target(const std::string& hint) {
    return (testenv::MakeDir(hint) / "out 结果.pdf").string();
  }

  static fs::path* dir_;
};

fs::path* PdfToolsProgramTest::dir_ = nullptr;

TEST_F(PdfToolsProgramTest, RightPasswordOnStandardInputWritesAnUnprotectedCopy) {
  const std::string target = Target("right");
  EXPECT_EQ(
      Run({"-type", "remove", "-f", Path("locked 文件.pdf"), "-t", target, "-pstdin"}, kPassword),
      0);
  ASSERT_TRUE(fs::exists(target));
  const pdfsamples::PdfFacts facts = pdfsamples::Inspect(target);
  EXPECT_TRUE(facts.opened);
  EXPECT_FALSE(facts.encrypted);
  EXPECT_EQ(facts.page_widths.size(), 2u);
}

// A large file that is no PDF is refused having read only its ends: the bytes read, the
// program's own counted once it has ended, stay far below the file's size.
TEST_F(PdfToolsProgramTest, ALargeFileThatIsNoPdfIsReadOnlyAtItsEnds) {
  constexpr uint64_t kSize = uint64_t{256} << 20;
  const fs::path source = *dir_ / "large.pdf";
  testenv::MakeSparseFile(source, "%PDF-1.4\n1 0 obj\n", kSize, "");
  const std::string target = Target("large");
  const uint64_t before = testenv::ProcessBytesRead();
  EXPECT_EQ(Run({"-type", "remove", "-f", source.string(), "-t", target}), 0);
  EXPECT_LT(testenv::ProcessBytesRead() - before, kSize / 8);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(PdfToolsProgramTest, WrongPasswordWritesNothingAndStillEndsWithZero) {
  const std::string target = Target("wrong");
  EXPECT_EQ(Run({"-type", "remove", "-f", Path("locked 文件.pdf"), "-t", target, "-pstdin"},
                "not the password"),
            0);
  EXPECT_FALSE(fs::exists(target));
  // No password at all is as wrong.
  EXPECT_EQ(Run({"-type", "remove", "-f", Path("locked 文件.pdf"), "-t", target}), 0);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(PdfToolsProgramTest, PasswordOnTheCommandLineIsStillUnderstood) {
  const std::string target = Target("switch");
  EXPECT_EQ(Run({"-type", "remove", "-f", Path("simple.pdf"), "-t", target, "-p", "abc123"}), 0);
  ASSERT_TRUE(fs::exists(target));
  EXPECT_FALSE(pdfsamples::Inspect(target).encrypted);
  // An empty quoted password opens a document that has only an owner password.
  const std::string second = Target("switch-empty");
  EXPECT_EQ(Run({"-type", "remove", "-f", Path("owner-only.pdf"), "-t", second, "-p", ""}), 0);
  ASSERT_TRUE(fs::exists(second));
  EXPECT_FALSE(pdfsamples::Inspect(second).encrypted);
}

TEST_F(PdfToolsProgramTest, SwitchNamesAreFoundWhateverTheirCase) {
  const std::string target = Target("case");
  EXPECT_EQ(
      Run({"-TYPE", "remove", "-F", Path("locked 文件.pdf"), "-T", target, "-PSTDIN"}, kPassword),
      0);
  EXPECT_TRUE(fs::exists(target));
}

// Folder names that would read as further switches if the arguments were joined into one
// line and split again: the program must decrypt exactly the source it was given into
// exactly the target it was given, and touch nothing else.
TEST_F(PdfToolsProgramTest, HostileFolderNamesNeverRedirectTheOutput) {
  const fs::path base = testenv::MakeDir("hostile");
  const fs::path victim = testenv::MakeDir("victim") / "precious.pdf";
  const std::string folders[] = {
      "x\" -t \"" + victim.string() + "\" \"",  // names the victim as the target
      "y\" -type \"Remove",
      "z\" -f \"" + (base / "decoy.pdf").string(),
      "a b\"\" -p \"",
  };
  ASSERT_TRUE(pdfsamples::EncryptPdf(Path("plain.pdf"), (base / "x").string(), "abc123", "owner",
                                     true, true));
  ASSERT_TRUE(pdfsamples::EncryptPdf(Path("plain.pdf"), (base / "decoy.pdf").string(), "abc123",
                                     "owner", true, true));
  const std::string x_bytes = testenv::ReadFile(base / "x");
  const std::string decoy_bytes = testenv::ReadFile(base / "decoy.pdf");
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    { std::ofstream(victim) << "precious"; }
    const fs::path source = fs::path(base.string() + "/" + folder) / "s.pdf";
    fs::create_directories(source.parent_path());
    ASSERT_TRUE(
        pdfsamples::EncryptPdf(Path("plain.pdf"), source.string(), "abc123", "owner", true, true));
    const std::string target = Target("hostile-out");
    EXPECT_EQ(Run({"-type", "remove", "-f", source.string(), "-t", target, "-pstdin"}, "abc123"),
              0);
    EXPECT_TRUE(fs::exists(target) && !pdfsamples::Inspect(target).encrypted);
    // Compared whole: a mismatch would print a PDF.
    EXPECT_TRUE(testenv::ReadFile(victim) == "precious");
    EXPECT_TRUE(testenv::ReadFile(base / "x") == x_bytes);
    EXPECT_TRUE(testenv::ReadFile(base / "decoy.pdf") == decoy_bytes);
  }
}

TEST_F(PdfToolsProgramTest, RefusedLinesWriteNothing) {
  const std::string locked = Path("locked 文件.pdf");
  const std::string target = Target("refused");
  // Sources that exist but are no regular file: the program must still end at once.
  const std::string fifo = Path("fifo.pdf");
  ASSERT_TRUE(fs::exists(fifo) || mkfifo(fifo.c_str(), 0600) == 0);
  const std::string folder = (testenv::MakeDir("folder source") / "a.pdf").string();
  fs::create_directories(folder);
  const std::vector<std::vector<std::string>> lines = {
      {"-type", "Remove", "-f", locked, "-t", target, "-pstdin"},  // the value keeps its case
      {"-f", locked, "-t", target, "-pstdin"},                     // no type
      {"-type", "remove", "-f", Path("missing.pdf"), "-t", target, "-pstdin"},
      {"-type", "remove", "-f", "", "-t", target, "-pstdin"},
      {"-type", "remove", "-f", fifo, "-t", target, "-pstdin"},
      {"-type", "remove", "-f", folder, "-t", target, "-pstdin"},
      {"-type", "remove", "-f", locked, "-t", "", "-pstdin"},
      {"-type", "remove", "-f", locked, "-pstdin"},
      {},
  };
  for (const auto& line : lines) {
    std::string text;
    for (const auto& arg : line) text += "[" + arg + "]";
    SCOPED_TRACE(text);
    EXPECT_EQ(Run(line, kPassword), 0);
    EXPECT_FALSE(fs::exists(target));
  }
}

}  // namespace
