// The private folders, the single-instance lock and named shared memory when another account
// (or a link) has taken their names first: nothing is shared with it, no link is followed, and
// where no private place can be had the call fails with an error instead.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "platform/shared_memory.h"
#include "platform/single_instance.h"
#include "platform/text_codec.h"
#include "support/other_user.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// Checks what the folder, lock and shared memory calls do when the name they want is already
// occupied or open to others. The tests plant something in a scratch folder or under /dev/shm,
// steer the calls there through environment variables, and judge the outcome by type, owner and
// mode as lstat reports them. The environment belongs to the whole process, so ScopedEnv puts back
// what it changed when its scope ends. ShmPath derives an object's name from the current runtime
// folder, so it must run under the same XDG_RUNTIME_DIR as the call it checks.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, because the pointer from getenv may no longer
    // hold it afterwards.
    if (const char* old = std::getenv(name)) saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  // Empty means the variable was not set at all, which differs from set to an empty string: the
  // destructor then removes it.
  std::optional<std::string> saved_;
};

// Uses lstat, so a link is reported as a link and not as the folder it points to. If the call
// fails the zeroed struct comes back, and its mode matches no file type.
struct stat StatOf(const fs::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

bool IsPrivateFolder(const std::wstring& dir) {
  const struct stat st = StatOf(os::WideToUtf8(dir));
  // The mask 07777 takes in the setuid, setgid and sticky bits too, so a folder with mode 01700
  // does not pass, nor does a link to a 0700 folder.
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 07777) == 0700;
}

std::string Uid() { return std::to_string(getuid()); }

// What sits in a shared temporary folder under the program's per-user name.
enum class Plant { kOtherUsersFolder, kLinkToOtherUsersFolder, kLinkToOwnFolder, kFile };

// Puts `plant` at `path`; false when this run cannot make it (no other account).
bool PlantAt(Plant plant, const fs::path& path, const fs::path& lure) {
  switch (plant) {
    case Plant::kOtherUsersFolder:
      fs::create_directory(path);
      // Set separately because the umask cuts the mode create_directory gives. With 0777 this user
      // could write here as well, so only the owner tells against the folder.
      fs::permissions(path, fs::perms::all);
      return testpeer::GiveToOtherUser(path.c_str());
    case Plant::kLinkToOtherUsersFolder:
      fs::create_directory(lure);
      fs::create_symlink(lure, path);
      return testpeer::GiveToOtherUser(lure.c_str()) && testpeer::GiveToOtherUser(path.c_str());
    case Plant::kLinkToOwnFolder:
      fs::create_directory(lure);
      // The target is ours and 0700, so it would pass as a private folder by itself; the link is
      // the only thing wrong with this case.
      fs::permissions(lure, fs::perms::owner_all);
      fs::create_symlink(lure, path);
      return true;
    case Plant::kFile:
      testenv::WriteFile(path, "x");
      return true;
  }
  return false;
}

TEST(PrivateFoldersTest, ATakenTempNameSendsFilesToTheUsersOwnCache) {
  for (Plant plant : {Plant::kOtherUsersFolder, Plant::kLinkToOtherUsersFolder,
                      Plant::kLinkToOwnFolder, Plant::kFile}) {
    const fs::path shared = testenv::MakeDir("shared-tmp");
    // Mode 01777, the usual mode of /tmp: everyone may create names here, but the sticky bit
    // limits who may remove them.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path lure = testenv::MakeDir("lure") / "folder";
    if (!PlantAt(plant, shared / ("kelmoria-" + Uid()), lure)) continue;
    ScopedEnv tmpdir("TMPDIR", shared.string());
    ScopedEnv cache("XDG_CACHE_HOME", testenv::MakeDir("cache").string());
    const std::wstring temp = os::TempDir();
    SCOPED_TRACE(static_cast<int>(plant));
    EXPECT_EQ(temp, os::CacheDir() + L"/kelmoria/tmp");
    EXPECT_TRUE(IsPrivateFolder(temp));
    // The lure exists only in the two link cases. There it must stay empty, which shows that no
    // file was written through the link.
    EXPECT_TRUE(!fs::exists(lure) || fs::is_empty(lure));
    EXPECT_EQ(os::RuntimeDir().find(os::Utf8ToWide(shared.string())), std::wstring::npos);
  }
}

TEST(PrivateFoldersTest, RuntimeFolderIsUsedOnlyWhenItIsPrivate) {
  struct Case {
    const char* what;
    // Marks a case that is skipped when OtherUid() returns 0, which these tests take to mean that
    // no second account can be used.
    bool needs_other_user;
    std::function<fs::path()> make;
  };
  const Case cases[] = {
      {"others may enter", false,
       [] {
         auto d = testenv::MakeDir("rt-open");
         fs::permissions(d, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
         return d;
       }},
      {"a link to a private folder", false,
       [] {
         auto d = testenv::MakeDir("rt-target");
         // Mode 0700 again, so this case can fail only because XDG_RUNTIME_DIR names a link.
         fs::permissions(d, fs::perms::owner_all);
         fs::create_symlink(d, testenv::MakeDir("rt-link") / "run");
         return testenv::Root() / "rt-link" / "run";
       }},
      {"another user's", true,
       [] {
         auto d = testenv::MakeDir("rt-other");
         fs::permissions(d, fs::perms::owner_all);
         testpeer::GiveToOtherUser(d.c_str());
         return d;
       }},
      {"missing", false, [] { return testenv::Root() / "rt-none"; }},
  };
  for (const Case& c : cases) {
    if (c.needs_other_user && testpeer::OtherUid() == 0) continue;
    // make() runs here and not in the table, so a skipped case builds nothing. Both variables are
    // restored at the end of each pass, and the check after the loop relies on that.
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.make().string());
    ScopedEnv cache("XDG_CACHE_HOME", testenv::MakeDir("cache").string());
    EXPECT_EQ(os::RuntimeDir(), os::CacheDir() + L"/kelmoria/run") << c.what;
    EXPECT_TRUE(IsPrivateFolder(os::RuntimeDir())) << c.what;
  }
  // A private runtime folder is used as it is.
  EXPECT_EQ(os::RuntimeDir(), os::Utf8ToWide(std::getenv("XDG_RUNTIME_DIR")));
}

TEST(PrivateFoldersTest, WithoutAnyPrivateFolderTheLockFailsWithAnError) {
  const fs::path open_dir = testenv::MakeDir("open");
  fs::permissions(open_dir, fs::perms::all);
  // A regular file given as the cache folder: no folder can be created below it, so the fallback
  // is closed as well as the open runtime folder.
  const fs::path not_a_folder = testenv::Root() / "cache-file";
  testenv::WriteFile(not_a_folder, "x");
  ScopedEnv runtime("XDG_RUNTIME_DIR", open_dir.string());
  ScopedEnv cache("XDG_CACHE_HOME", not_a_folder.string());
  EXPECT_EQ(os::RuntimeDir(), L"");
  os::SingleInstanceLock lock(L"Global\\NoPrivateFolder");
  EXPECT_FALSE(lock.IsValid());
  // A lock that could not be made must not look like a running instance; the two outcomes are told
  // apart by IsValid() and error().
  EXPECT_FALSE(lock.AlreadyExists());
  EXPECT_FALSE(lock.error().empty());
  EXPECT_TRUE(fs::is_empty(open_dir));
}

TEST(PrivateFoldersTest, APlantedLockFileIsNeitherFollowedNorTakenForAnotherInstance) {
  const fs::path runtime = os::WideToUtf8(os::RuntimeDir());
  const fs::path victim = testenv::Root() / "victim.txt";
  testenv::WriteFile(victim, "keep");
  struct Case {
    const wchar_t* name;
    bool needs_other_user;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {L"Linked", false, [&](const fs::path& p) { fs::create_symlink(victim, p); }},
      {L"Fifo", false, [](const fs::path& p) { mkfifo(p.c_str(), 0600); }},
      {L"Others", true,
       [](const fs::path& p) {
         testenv::WriteFile(p, "");
         testpeer::GiveToOtherUser(p.c_str());
       }},
  };
  for (const Case& c : cases) {
    if (c.needs_other_user && testpeer::OtherUid() == 0) continue;
    // The lock file is the object name plus ".lock" in the runtime folder, such as Fifo.lock. It
    // has to be planted before the constructor runs. For the fifo, an open that waited for the
    // other end would hang the test.
    c.plant(runtime / (os::WideToUtf8(c.name) + ".lock"));
    os::SingleInstanceLock lock(c.name);
    EXPECT_FALSE(lock.IsValid()) << os::WideToUtf8(c.name);
    EXPECT_FALSE(lock.AlreadyExists()) << os::WideToUtf8(c.name);
    EXPECT_FALSE(lock.error().empty()) << os::WideToUtf8(c.name);
  }
  // Unchanged content shows that the link was neither written through nor used to truncate its
  // target.
  EXPECT_EQ(testenv::ReadFile(victim), "keep");
}

// The shared memory object behind a name, as the system stores it.
// Its name carries the session's runtime folder (device and inode).
fs::path ShmPath(const std::wstring& name) {
  // For uid 1000, device 2049, inode 77 and the name L"a/b" the result is
  // /dev/shm/kelmoria-1000-2049-77-a_b.
  const struct stat runtime = StatOf(fs::path(os::RuntimeDir()));
  return "/dev/shm/kelmoria-" + Uid() + "-" + std::to_string(runtime.st_dev) + "-" +
         std::to_string(runtime.st_ino) + "-" + os::SafeObjectName(name);
}

TEST(SharedMemoryTest, SessionsWithTheirOwnRuntimeFolderHaveTheirOwnBlocks) {
  const std::wstring name = L"Guid-launcher-block-session";
  auto first = os::SharedMemory::Create(name, 64);
  ASSERT_NE(first, nullptr);
  static_cast<char*>(first->data())[0] = 'a';
  EXPECT_TRUE(fs::exists(ShmPath(name)));
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied for the same reason as in ScopedEnv: the setenv below may invalidate the pointer.
  const std::string own = saved ? saved : "";
  const fs::path other = fs::path(own).parent_path() / "runtime-other-session";
  fs::create_directories(other);
  fs::permissions(other, fs::perms::owner_all, fs::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
  auto second = os::SharedMemory::Create(name, 64);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->existed());
  EXPECT_EQ(static_cast<const char*>(second->data())[0], 0);
  // Must come before the variable is switched back, since the name is resolved through the current
  // runtime folder; later it would remove the first session's block instead.
  os::SharedMemory::Unlink(name);
  setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
  auto again = os::SharedMemory::Open(name, 64);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(static_cast<const char*>(again->data())[0], 'a');
  os::SharedMemory::Unlink(name);
}

TEST(SharedMemoryTest, AnotherUsersObjectUnderOurNameGetsNothing) {
  if (testpeer::OtherUid() == 0) GTEST_SKIP() << "needs root to act as another user";
  const std::wstring name = L"Guid-launcher-block-other-user";
  os::SharedMemory::Unlink(name);
  // shm_open takes a name with one leading slash, not a path, so the /dev/shm part is dropped.
  const std::string path = "/" + ShmPath(name).filename().string();
  int to_attacker[2];
  int from_attacker[2];
  // The pipes fix the order: the child reports "p" once its object is in place, the parent makes
  // its calls and fills its block, then "g" lets the child look.
  ASSERT_EQ(pipe(to_attacker), 0);
  ASSERT_EQ(pipe(from_attacker), 0);
  const pid_t attacker = fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) {
    // Plants a world-writable object of the launcher block's size and keeps it mapped; after
    // the victim's calls it cuts the object short, which would kill a victim mapping it.
    if (!testpeer::BecomeOtherUser()) _exit(125);
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    // fchmod is needed because the umask would cut the 0666 given to shm_open.
    if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, 1024) != 0) _exit(124);
    auto* seen =
        static_cast<unsigned char*>(mmap(nullptr, 1024, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (seen == MAP_FAILED) _exit(123);
    char go = 0;
    if (write(from_attacker[1], "p", 1) != 1 || read(to_attacker[0], &go, 1) != 1) _exit(122);
    for (int i = 0; i < 1024; ++i) {
      if (seen[i] != 0) _exit(1);  // the victim's bytes reached us
    }
    _exit(ftruncate(fd, 0) == 0 ? 0 : 121);
  }
  char planted = 0;
  ASSERT_EQ(read(from_attacker[0], &planted, 1), 1);
  EXPECT_EQ(os::SharedMemory::Open(name, 1024), nullptr);
  auto block = os::SharedMemory::Create(name, 1024);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(block->existed());
  // A nonzero byte throughout, so that even one byte landing in the child's mapping is found by
  // its scan for zeros.
  std::memset(block->data(), 0x5A, block->size());
  ASSERT_EQ(write(to_attacker[1], "g", 1), 1);
  int status = 0;
  // Once the child has exited with 0 its object has been cut to nothing, so the reads below really
  // test that the block is a separate one.
  ASSERT_EQ(waitpid(attacker, &status, 0), attacker);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Still whole after the attacker cut its own object short.
  const auto* bytes = static_cast<const unsigned char*>(block->data());
  EXPECT_EQ(bytes[0], 0x5A);
  EXPECT_EQ(bytes[1023], 0x5A);
  const struct stat st = StatOf(ShmPath(name));
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  for (int fd : {to_attacker[0], to_attacker[1], from_attacker[0], from_attacker[1]}) close(fd);
  os::SharedMemory::Unlink(name);
}

TEST(SharedMemoryTest, OnlyOurOwnPrivateObjectOfTheRightSizeIsReused) {
  const std::wstring name = L"Guid-launcher-block-reuse";
  struct Case {
    const char* what;
    mode_t mode;
    off_t size;
    bool reused;
  } cases[] = {
      {"ours, 0600, the size", 0600, 1024, true},
      {"open to others", 0666, 1024, false},
      {"shorter", 0600, 16, false},
      {"longer", 0600, 4096, false},
  };
  for (const Case& c : cases) {
    os::SharedMemory::Unlink(name);
    const std::string path = "/" + ShmPath(name).filename().string();
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // Set after creation because the umask applies to shm_open: with umask 022, 0666 would become
    // 0644.
    ASSERT_EQ(fchmod(fd, c.mode), 0);
    ASSERT_EQ(ftruncate(fd, c.size), 0);
    close(fd);
    // Open comes before Create, because Create replaces an unsuitable object and Open would then
    // succeed. The 16-byte case gives null here, then a new block of 1024 bytes.
    EXPECT_EQ(os::SharedMemory::Open(name, 1024) != nullptr, c.reused) << c.what;
    auto block = os::SharedMemory::Create(name, 1024);
    ASSERT_NE(block, nullptr) << c.what;
    EXPECT_EQ(block->existed(), c.reused) << c.what;
    const struct stat st = StatOf(ShmPath(name));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << c.what;
    EXPECT_EQ(st.st_size, 1024) << c.what;
  }
  os::SharedMemory::Unlink(name);
}

}  // namespace
