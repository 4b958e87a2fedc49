/*
 * Checks the settings object, the ini file access and the application configuration against real
 * files and text. CSettings reads the disk when Load is called and writes through SavePosition and
 * SaveViewMode; in between its public fields are plain memory, so tests open a second object on
 * the same path to see what was stored. IniFile changes single keys and keeps the rest of the
 * file. AppConfig takes a text as a whole and is stricter about names and numbers.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

#include "core/app_config.h"
#include "core/ini_file.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// `file_` is built from `dir_`, so the order of the two members matters. The folder is made for
// the test, but the ini file is not.
class SettingsTest : public ::testing::Test {
 protected:
  fs::path dir_ = testenv::MakeDir("settings");
  fs::path file_ = dir_ / "ini.ini";
};

TEST_F(SettingsTest, MissingFileGivesTheDefaultsAndCreatesNothing) {
  CSettings settings(file_.wstring());
  settings.Load();
  EXPECT_EQ(settings.left, 0);
  EXPECT_EQ(settings.top, 0);
  EXPECT_EQ(settings.right, 0);
  EXPECT_EQ(settings.bottom, 0);
  EXPECT_EQ(settings.view_mode, 1);
  EXPECT_EQ(settings.proxy, 0);
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(SettingsTest, SavePositionWritesTheFourKeysInOrder) {
  CSettings settings(file_.wstring());
  // The arguments run left, top, right, bottom, while the file lists left, right, top, bottom. 800
  // is the third argument and has to land in `right`.
  settings.SavePosition(10, 20, 800, 600);
  EXPECT_EQ(testenv::ReadFile(file_), "[pos]\nleft=10\nright=800\ntop=20\nbottom=600\n");
  EXPECT_EQ(settings.right, 800);
  // Setting the field alone stores nothing; SaveViewMode puts it into a section of its own.
  settings.view_mode = 3;
  settings.SaveViewMode();
  CSettings again(file_.wstring());
  again.Load();
  EXPECT_EQ(again.left, 10);
  EXPECT_EQ(again.top, 20);
  EXPECT_EQ(again.right, 800);
  EXPECT_EQ(again.bottom, 600);
  EXPECT_EQ(again.view_mode, 3);
  // The second save rewrites the values in place and leaves no temporary file behind.
  again.SavePosition(-5, 0, 1, 2);
  EXPECT_EQ(testenv::ReadFile(file_),
            "[pos]\nleft=-5\nright=1\ntop=0\nbottom=2\n[Album]\nviewMode=3\n");
  // Counts the entries of the folder. A temporary file left behind would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// How many times a file of the folder was put in place (each atomic write renames one in).
// The renames away from the temporaries are watched too: the kernel merges a queued event
// with an identical one right behind it, and would count two renames in a row as one.
class RenameCounter {
 public:
  RenameCounter(const fs::path& dir, std::string name) : name_(std::move(name)) {
    // The kernel queues events from here on, so the counter has to exist before the write it
    // watches, and Count may be called afterwards. Without IN_NONBLOCK the read in Count would
    // hang once the queue is empty instead of ending the loop.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_MOVED_FROM);
  }
  ~RenameCounter() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  RenameCounter(const RenameCounter&) = delete;
  RenameCounter& operator=(const RenameCounter&) = delete;
  bool ok() const { return fd_ >= 0; }
  int Count() {
    // Events are read in place from these bytes, so the buffer needs the alignment of the event
    // type. One read may return several of them.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Only a rename to the watched name counts. The other events are stepped over, and `name`
        // is present only when `len` is above 0.
        if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name_ == event->name) ++count_;
        // Each event is a fixed header followed by `len` bytes of name, padding included, so the
        // step differs from event to event.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count_;
  }

 private:
  std::string name_;
  int fd_ = -1;
  int count_ = 0;
};

TEST_F(SettingsTest, SavePositionPutsTheWholeRectangleInPlaceAtOnce) {
  // Over an existing file with other content, and over no file at all.
  const char* const before[] = {"[Album]\nviewMode=2\n[pos]\nleft=1\nright=2\ntop=3\nbottom=4\n",
                                nullptr};
  for (const char* text : before) {
    SCOPED_TRACE(text ? "existing" : "missing");
    fs::remove(file_);
    if (text) testenv::WriteFile(file_, text);
    // Created after the file was prepared, so that nothing but the save is counted.
    RenameCounter renames(dir_, file_.filename().string());
    ASSERT_TRUE(renames.ok());
    CSettings(file_.wstring()).SavePosition(-10, 20, 1800, 900);
    // Writing the four keys one by one would give four renames, and a reader in between would find
    // a rectangle of old and new edges mixed.
    EXPECT_EQ(renames.Count(), 1);
    CSettings again(file_.wstring());
    again.Load();
    EXPECT_EQ(std::vector<int>({again.left, again.top, again.right, again.bottom}),
              std::vector<int>({-10, 20, 1800, 900}));
  }
  // One bad key writes none of them.
  testenv::WriteFile(file_, "[pos]\nleft=1\n");
  // The line break makes the second value invalid. The first pair is fine by itself, yet `left`
  // stays 1, so the whole batch is checked before anything is written.
  EXPECT_FALSE(IniFile(file_.wstring(), L"pos").WriteStrings({{L"left", L"7"}, {L"x", L"a\nb"}}));
  EXPECT_EQ(testenv::ReadFile(file_), "[pos]\nleft=1\n");
}

TEST_F(SettingsTest, AbsentViewModeKeepsTheValueInMemory) {
  testenv::WriteFile(file_, "[pos]\nleft=1\n");
  CSettings settings(file_.wstring());
  // The value already in memory acts as the fallback for a key that is absent. A key that is
  // present but empty gives 0 instead, as the next test shows.
  settings.view_mode = 4;
  settings.Load();
  EXPECT_EQ(settings.view_mode, 4);
  EXPECT_EQ(settings.left, 1);
}

TEST_F(SettingsTest, OddFilesReadTheWayTheProfileFunctionsDo) {
  // The byte order mark, the comment and the line without "=" are skipped, and section and key
  // names match in any case with blanks around them. Numbers are read up to the first character
  // that does not fit: 12abc gives 12, abc gives 0. 99999999999 is too large and stops at
  // INT32_MAX.
  testenv::WriteFile(file_,
                     "\xEF\xBB\xBF; a comment\r\n"
                     "garbage line without equals\r\n"
                     "[ POS ]\r\n"
                     "LEFT = 12abc\r\n"
                     "left=99\r\n"    // the first of repeated keys wins
                     "right=abc\r\n"  // not a number: 0
                     "top=-7\r\n"
                     "bottom=99999999999\r\n"
                     "[album]\r\nviewmode=\r\n"
                     "[curl]\r\nproxy=\"1\"\r\n");
  CSettings settings(file_.wstring());
  settings.view_mode = 5;
  settings.Load();
  EXPECT_EQ(settings.left, 12);
  EXPECT_EQ(settings.right, 0);
  EXPECT_EQ(settings.top, -7);
  EXPECT_EQ(settings.bottom, INT32_MAX);
  EXPECT_EQ(settings.view_mode, 0);  // present but empty reads as 0
  EXPECT_EQ(settings.proxy, 0);      // quotes are not digits
  // The same line read as text loses its quotes and gives 1, while the number above was read with
  // them and gave 0.
  EXPECT_EQ(IniFile(file_.wstring(), L"curl").ReadString(L"proxy", L""), L"1");
}

TEST_F(SettingsTest, ProxySwitch) {
  testenv::WriteFile(file_, "[curl]\nproxy=1\n");
  CSettings settings(file_.wstring());
  settings.Load();
  EXPECT_EQ(settings.proxy, 1);
}

TEST_F(SettingsTest, WritesKeepOtherContentAndRefuseLineBreaks) {
  testenv::WriteFile(file_, "; kept\n[other]\nx=1\n[pos]\nleft=3\n\n[tail]\ny=2\n");
  IniFile pos(file_.wstring(), L"pos");
  // A new key goes behind the last key of its section, ahead of the blank line that separates the
  // next one.
  EXPECT_TRUE(pos.WriteInt(L"top", 4));
  // LEFT finds `left`, and the line is replaced where it stands, with the caller's spelling.
  EXPECT_TRUE(pos.WriteInt(L"LEFT", 5));
  EXPECT_EQ(testenv::ReadFile(file_),
            "; kept\n[other]\nx=1\n[pos]\nLEFT=5\ntop=4\n\n[tail]\ny=2\n");
  // Written as it is, this value would add a [curl] section of its own and switch the proxy on;
  // the last check proves that it did not. A key with "=" would read back as another key, and a
  // section without a name is refused too.
  EXPECT_FALSE(pos.WriteString(L"k", L"a\n[curl]\nproxy=1"));
  EXPECT_FALSE(pos.WriteString(L"a=b", L"1"));
  EXPECT_FALSE(IniFile(file_.wstring(), L"").WriteInt(L"k", 1));
  EXPECT_EQ(IniFile(file_.wstring(), L"curl").ReadInt(L"proxy", 0), 0);
}

TEST_F(SettingsTest, UnwritableFolderIsIgnored) {
  // The missing folders are not created for the save either.
  CSettings settings((dir_ / "no/such/folder/ini.ini").wstring());
  settings.SavePosition(1, 2, 3, 4);  // no crash, values kept in memory
  EXPECT_EQ(settings.bottom, 4);
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST(SettingsPathTest, TheFileLiesInTheDataFolder) {
  const std::wstring path = CSettings::DefaultPath();
  EXPECT_EQ(fs::path(path).filename(), "ini.ini");
  EXPECT_EQ(fs::path(path).parent_path().filename(), "Kelmoria");
  // Both calls return the same object, so all callers share one set of values.
  EXPECT_EQ(&GetSettings(), &GetSettings());
}

TEST(AppConfigTest, ValuesAndFallbacks) {
  // Blanks around a value are trimmed, so the port reads 8443. 84x is refused as a whole and gives
  // the fallback, where the ini reader above took the leading digits. An unknown word for a flag
  // also gives the fallback, and "#" or ";" inside a value does not start a comment.
  utils::AppConfig config;
  ASSERT_TRUE(
      config.LoadText("# comment\n[server]\nhost=https://example.test\nport= 8443 \nbad_port=84x\n"
                      "flag=Yes\nodd_flag=maybe\nempty=\n[crypto]\ncache_key=Ab#d;fgh\n"));
  EXPECT_EQ(config.GetString("server", "host", ""), "https://example.test");
  EXPECT_EQ(config.GetString("server", "missing", "dflt"), "dflt");
  EXPECT_EQ(config.GetString("Server", "host", "dflt"), "dflt");  // names are case-sensitive
  EXPECT_EQ(config.GetInt("server", "port", 0), 8443);
  EXPECT_EQ(config.GetInt("server", "bad_port", 7), 7);
  EXPECT_EQ(config.GetInt("server", "empty", 7), 7);
  EXPECT_TRUE(config.GetBool("server", "flag", false));
  EXPECT_TRUE(config.GetBool("server", "odd_flag", true));
  EXPECT_EQ(config.GetString("crypto", "cache_key", ""), "Ab#d;fgh");
  // An empty value counts as present, although GetInt just fell back for it.
  EXPECT_TRUE(config.Has("server", "empty"));
}

TEST(AppConfigTest, BrokenOrMissingFilesReadAsEmpty) {
  utils::AppConfig config;
  // Text outside a section fails the whole load, and the key in it cannot be read afterwards.
  EXPECT_FALSE(config.LoadText("no section line\nkey=value\n"));
  EXPECT_EQ(config.GetString("any", "key", "d"), "d");
  EXPECT_FALSE(config.LoadFile((testenv::Root() / "none.ini").wstring()));
  EXPECT_FALSE(fs::exists(testenv::Root() / "none.ini"));
  // A good load comes first so that the unclosed header has old values to wipe out.
  ASSERT_TRUE(config.LoadText("[a]\nk=v\n"));
  EXPECT_FALSE(config.LoadText("[a"));
  EXPECT_FALSE(config.Has("a", "k"));  // a failed load leaves nothing of the old values
}

TEST(AppConfigTest, DefaultPathFollowsTheEnvironment) {
  // The variable has to be set before the tests run; the default path is then exactly what it
  // names.
  const char* named = std::getenv("KELMORIA_CONFIG");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(fs::path(utils::AppConfig::DefaultPath()), fs::path(named));
}

}  // namespace
