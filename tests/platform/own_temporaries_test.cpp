#include "platform/own_temporaries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "support/other_user.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The tag of a process that has ended: a child that exits at once, waited for.
std::string EndedTag() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return std::to_string(child) + "-12345";
}

TEST(OwnTemporariesTest, TheTagNamesThisProcessAndItsStartTime) {
  EXPECT_EQ(os::TemporaryOwnerTag(),
            std::to_string(getpid()) + "-" + std::to_string(os::ProcessStartTime(getpid())));
  EXPECT_GT(os::ProcessStartTime(getpid()), 0u);
  EXPECT_EQ(os::ProcessStartTime(0), 0u);
  EXPECT_EQ(os::ProcessStartTime(-4), 0u);
}

TEST(OwnTemporariesTest, OnlyTemporariesOfEndedWritersGo) {
  const fs::path dir = testenv::MakeDir("temporaries");
  const std::string ended = EndedTag();
  const std::string live = os::TemporaryOwnerTag();
  // Our own pid with another start time: the id was reused, the writer is gone.
  const std::string reused = std::to_string(getpid()) + "-1";
  const std::string removed[] = {
      std::string(os::kAtomicWriteTempPrefix) + ended + "-0-1a2b3c4d",
      std::string(os::kDownloadTempPrefix) + ended + "-3.part",
      std::string(os::kWordTempPrefix) + ended + "-0.part",
      std::string(os::kPdfTempPrefix) + ended + "-2-00ff00ff00ff.part",
      std::string(os::kAtomicWriteTempPrefix) + reused + "-0-x",
  };
  const std::string kept[] = {
      std::string(os::kAtomicWriteTempPrefix) + live + "-0-1a2b3c4d",  // still being written
      std::string(os::kPdfTempPrefix) + live + "-1-aa.part",
      std::string(os::kAtomicWriteTempPrefix) + ended,  // no dash after the tag
      std::string(os::kAtomicWriteTempPrefix) + "x" + ended + "-0",
      std::string(os::kAtomicWriteTempPrefix) + "0-0-0",  // no process has id 0
      ".~kmw" + ended + "-0",                             // not our prefix
      "~kmw-" + ended + "-0",
      "report.part",
      ".kelm-p2w-.part",
      "结果.docx",
  };
  for (const std::string& name : removed) testenv::WriteFile(dir / name, "x");
  for (const std::string& name : kept) testenv::WriteFile(dir / name, "x");
  // Names of ours that are not files of ours stay too.
  const std::string folder = std::string(os::kWordTempPrefix) + ended + "-7.part";
  const std::string link = std::string(os::kWordTempPrefix) + ended + "-8.part";
  fs::create_directory(dir / folder);
  fs::create_symlink(dir / "report.part", dir / link);

  os::RemoveStaleTemporaries(dir.string() + "/");
  for (const std::string& name : removed) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir / folder));
  EXPECT_TRUE(fs::is_symlink(dir / link));
  // A missing folder is nothing to do.
  os::RemoveStaleTemporaries((dir / "missing").string());
}

TEST(OwnTemporariesTest, AnotherUsersFileOfOurNameStays) {
  if (testpeer::OtherUid() == 0) GTEST_SKIP() << "needs root to hand a file to another user";
  const fs::path dir = testenv::MakeDir("foreign_temporaries");
  const fs::path planted = dir / (std::string(os::kAtomicWriteTempPrefix) + EndedTag() + "-0-0");
  testenv::WriteFile(planted, "theirs");
  ASSERT_TRUE(testpeer::GiveToOtherUser(planted.c_str()));
  os::RemoveStaleTemporaries(dir.string());
  EXPECT_TRUE(fs::exists(planted));
}

}  // namespace
