/*
 * Checks FileStream and WriteFileAtomically on real files in a folder made for the test. The plain
 * writer empties its target as soon as it opens, while the atomic one leaves the old file in place
 * until Commit, and much of the code tests that difference: file modes, symbolic links, discarded
 * writers and writers killed half way. Several tests count the entries of the folder to show that
 * no temporary file is left, so a test must account for each file it creates there.
 */
#include "core/file_stream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "platform/text_codec.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture object for each test, so MakeDir runs again each time.
  // The checks that count entries need the folder to be empty at the start.
  fs::path dir_ = testenv::MakeDir("file_stream");
  std::wstring Path(const char* name) const { return (dir_ / name).wstring(); }
};

TEST_F(FileStreamTest, ReaderOfAMissingFileFailsAndCreatesNothing) {
  utils::FileStream reader(Path("missing.bin"), utils::FileStream::Mode::kRead);
  EXPECT_FALSE(reader.IsOpen());
  std::string out = "kept";
  EXPECT_EQ(reader.ReadAll(out), utils::FileStream::kError);
  // A failed read leaves the caller's string as it was; it is not cleared.
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(fs::exists(dir_ / "missing.bin"));
}

TEST_F(FileStreamTest, ReaderRefusesFoldersAndPipesWithoutBlocking) {
  fs::create_directory(dir_ / "folder");
  EXPECT_FALSE(utils::FileStream::OpenForRead(Path("folder"))->IsOpen());
  // Opening a pipe for reading normally waits until a writer turns up. There is none here, so a
  // reader that opened it the ordinary way would hang the test.
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(utils::FileStream::OpenForRead(Path("pipe"))->IsOpen());
}

TEST_F(FileStreamTest, ReadAllReturnsTheWholeFileWithZeros) {
  // The length is given because a string built from the bare literal would stop at the zero byte
  // after the first letter.
  const std::string bytes("a\0b\xff", 4);
  testenv::WriteFile(dir_ / "data.bin", bytes);
  auto reader = utils::FileStream::OpenForRead(Path("data.bin"));
  std::string out;
  EXPECT_EQ(reader->ReadAll(out), 4);
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(reader->Write("x"), utils::FileStream::kError);  // readers do not write
}

TEST_F(FileStreamTest, ReplacingWriterTruncatesAtOnce) {
  testenv::WriteFile(dir_ / "out.txt", "a much longer old content");
  {
    auto writer = utils::FileStream::CreateForWrite(Path("out.txt"));
    ASSERT_TRUE(writer->IsOpen());
    // The old content is gone before the first write, so a failure after this point could not
    // bring it back. The atomic mode is the one that keeps it.
    EXPECT_EQ(testenv::ReadFile(dir_ / "out.txt"), "");
    EXPECT_EQ(writer->Write("new"), 3);
    EXPECT_EQ(writer->Write(""), 0);
  }
  EXPECT_EQ(testenv::ReadFile(dir_ / "out.txt"), "new");
}

TEST_F(FileStreamTest, AtomicWriterLeavesTheOldFileUntilCommit) {
  testenv::WriteFile(dir_ / "list.xml", "old");
  utils::FileStream writer(Path("list.xml"), utils::FileStream::Mode::kReplaceAtomic);
  ASSERT_TRUE(writer.IsOpen());
  EXPECT_EQ(writer.Write("new content"), 11);
  EXPECT_EQ(testenv::ReadFile(dir_ / "list.xml"), "old");
  EXPECT_TRUE(writer.Commit());
  EXPECT_EQ(testenv::ReadFile(dir_ / "list.xml"), "new content");
  // The single entry is list.xml itself, so the commit left no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileStreamTest, DiscardedAtomicWriterKeepsTheOldFileAndNoTemporary) {
  testenv::WriteFile(dir_ / "keep.ini", "old");
  {
    utils::FileStream writer(Path("keep.ini"), utils::FileStream::Mode::kReplaceAtomic);
    writer.Write("half");
    // The four bytes already written are dropped: the old text is still there after the writer has
    // gone out of scope.
    writer.Discard();
  }
  EXPECT_EQ(testenv::ReadFile(dir_ / "keep.ini"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileStreamTest, WriteFileAtomicallyReplacesOrFails) {
  EXPECT_TRUE(utils::WriteFileAtomically(Path("a.dat"), "abc"));
  EXPECT_EQ(testenv::ReadFile(dir_ / "a.dat"), "abc");
  // The missing parent folders are not created for the caller.
  EXPECT_FALSE(utils::WriteFileAtomically(Path("no/such/dir/a.dat"), "abc"));
  fs::create_directory(dir_ / "sub");
  // The target name belongs to a folder, which a file cannot replace.
  EXPECT_FALSE(utils::WriteFileAtomically(Path("sub"), "abc"));
}

TEST_F(FileStreamTest, AtomicWriterKeepsTheReplacedModeAndGivesNewFilesTheUmask) {
  // The umask can be read only by setting it, so it is set to 0 and put back at once. It belongs
  // to the whole process.
  const mode_t mask = umask(0);
  umask(mask);
  using Privacy = utils::FileStream::Privacy;
  const struct {
    const char* name;
    int old_mode;  // -1: no file yet
    // With kShared the mode of the replaced file carries over. With kSecret the result is 0600
    // even where the old file was looser, as in the row that starts from 0644.
    Privacy privacy;
    // For a new shared file the value is 0666 without the umask bits: a umask of 022 gives 0644.
    int mode;
  } cases[] = {
      {"shared.ini", 0644, Privacy::kShared, 0644},
      {"group.xml", 0664, Privacy::kShared, 0664},
      {"exec.sh", 0755, Privacy::kShared, 0755},
      {"new.ini", -1, Privacy::kShared, static_cast<int>(0666 & ~mask)},
      {"secret.dat", 0600, Privacy::kSecret, 0600},
      {"loose-secret.dat", 0644, Privacy::kSecret, 0600},
      {"new-secret.dat", -1, Privacy::kSecret, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.old_mode >= 0) {
      testenv::WriteFile(dir_ / c.name, "old");
      // The mode is set by chmod because the umask does not affect it, so the old file has exactly
      // the bits of the row.
      ASSERT_EQ(chmod((dir_ / c.name).c_str(), static_cast<mode_t>(c.old_mode)), 0);
    }
    ASSERT_TRUE(utils::WriteFileAtomically(Path(c.name), "new", c.privacy));
    struct stat st {};
    ASSERT_EQ(stat((dir_ / c.name).c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(static_cast<int>(st.st_mode & 07777), c.mode);
    EXPECT_EQ(testenv::ReadFile(dir_ / c.name), "new");
  }
}

TEST_F(FileStreamTest, AtomicWriterWritesThroughASymbolicLink) {
  const fs::path real = testenv::MakeDir("link-target") / "settings.ini";
  testenv::WriteFile(real, "old");
  fs::create_symlink(real, dir_ / "settings.ini");
  fs::create_symlink("settings.ini", dir_ / "second.ini");  // relative, to the first link
  fs::create_symlink(dir_ / "later.ini", dir_ / "dangling.ini");
  // This write passes through two links, second.ini and then settings.ini, and ends in another
  // folder. Renaming a temporary file onto the given path would have replaced the link with a
  // plain file.
  ASSERT_TRUE(utils::WriteFileAtomically(Path("second.ini"), "through"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "settings.ini"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "second.ini"));
  EXPECT_EQ(testenv::ReadFile(real), "through");
  // The link points to a file that does not exist yet. The write creates that file and leaves the
  // link as it is.
  ASSERT_TRUE(utils::WriteFileAtomically(Path("dangling.ini"), "made"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.ini"));
  EXPECT_EQ(testenv::ReadFile(dir_ / "later.ini"), "made");
  // A loop of links is refused.
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  EXPECT_FALSE(utils::WriteFileAtomically(Path("loop-a"), "x"));
}

// The names in a folder.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A process that starts an atomic write of `path` and is killed before it commits.
void KilledMidWrite(const std::wstring& path) {
  const pid_t child = fork();
  if (child == 0) {
    utils::FileStream writer(path, utils::FileStream::Mode::kReplaceAtomic);
    writer.Write("half of it");
    // SIGKILL cannot be caught, so the writer's destructor does not run and its temporary file
    // stays on disk.
    raise(SIGKILL);
    // Reached only if the signal could not be raised. It keeps the child from going on as a second
    // test runner, and the WIFSIGNALED check then fails.
    _exit(1);
  }
  int status = 0;
  // Once this returns the writer's process is gone, so its temporary file has no living owner. A
  // failed ASSERT leaves this helper but not the test that called it.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
}

TEST_F(FileStreamTest, TheNextAtomicWriteRemovesWhatKilledWritersLeft) {
  testenv::WriteFile(dir_ / "list.xml", "old");
  const fs::path elsewhere = testenv::MakeDir("elsewhere");
  for (int i = 0; i < 3; ++i) KilledMidWrite(Path("list.xml"));
  KilledMidWrite((elsewhere / "a.xml").wstring());
  // Each killed writer removed what the one before it left: the list and one temporary.
  ASSERT_EQ(Names(dir_).size(), 2u);
  EXPECT_EQ(testenv::ReadFile(dir_ / "list.xml"), "old");
  // A writer of this process, still at work, and files that only look alike.
  utils::FileStream live(Path("other.xml"), utils::FileStream::Mode::kReplaceAtomic);
  ASSERT_EQ(live.Write("mine"), 4);
  testenv::WriteFile(dir_ / ".~kmw-notes.txt", "user's");
  testenv::WriteFile(dir_ / "x.part", "user's");
  // Five names: the list, the temporary of the last killed writer, that of the live writer and the
  // two look-alikes. The next write must remove one of them, the killed writer's.
  const std::set<std::string> others = Names(dir_);

  ASSERT_TRUE(utils::WriteFileAtomically(Path("list.xml"), "whole"));
  std::set<std::string> left = Names(dir_);
  EXPECT_EQ(left.size(), 4u);  // the list, the live temporary and the two look-alikes
  for (const std::string& name : left) EXPECT_TRUE(others.count(name)) << name;
  EXPECT_EQ(testenv::ReadFile(dir_ / "list.xml"), "whole");
  // The commit succeeds only if the clean-up spared this writer's temporary file.
  ASSERT_TRUE(live.Commit());
  EXPECT_EQ(testenv::ReadFile(dir_ / "other.xml"), "mine");
  // A folder nobody wrote to again keeps its leftover until it is written.
  EXPECT_EQ(Names(elsewhere).size(), 1u);
  ASSERT_TRUE(utils::WriteFileAtomically((elsewhere / "a.xml").wstring(), "a"));
  EXPECT_EQ(Names(elsewhere), std::set<std::string>{"a.xml"});
}

TEST_F(FileStreamTest, AFailedWriteTellsItsErrorCode) {
  utils::FileStream missing(Path("no/such/folder/a.ini"), utils::FileStream::Mode::kReplace);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.GetError(), ENOENT);
  utils::FileStream atomic(Path("no/such/folder/a.ini"), utils::FileStream::Mode::kReplaceAtomic);
  EXPECT_EQ(atomic.GetError(), ENOENT);
  // The device /dev/full opens normally and then refuses writes with ENOSPC, which gives a full
  // disk without filling one.
  utils::FileStream full(L"/dev/full", utils::FileStream::Mode::kReplace);
  ASSERT_TRUE(full.IsOpen());
  EXPECT_EQ(full.GetError(), 0);
  EXPECT_EQ(full.Write("x"), utils::FileStream::kError);
  EXPECT_EQ(full.GetError(), ENOSPC);
}

TEST_F(FileStreamTest, AtomicWriterTakesTheLongestNames) {
  // 83 Chinese characters and ".ini": 253 bytes, two short of the longest name.
  std::string name;
  for (int i = 0; i < 83; ++i) name += "长";
  name += ".ini";
  const std::wstring path = os::Utf8ToWide((dir_ / name).string());
  // A temporary name made by adding more than two bytes to this one would be too long. The first
  // call creates the file and the second replaces it.
  ASSERT_TRUE(utils::WriteFileAtomically(path, "first"));
  ASSERT_TRUE(utils::WriteFileAtomically(path, "second"));
  EXPECT_EQ(testenv::ReadFile(dir_ / name), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
