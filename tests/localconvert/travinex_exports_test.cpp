// The library as its host sees it: the exports of bin/libTravinex.so and their events.
#include "localconvert/travinex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "event_recorder.h"
#include "localconvert/pdf_samples.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using pdfsamples::Inspect;
using pdfsamples::PageWidth;
using Pairs = std::vector<std::pair<int, int>>;

// Paths here are ASCII or UTF-8, and the test runs under a UTF-8 locale.
std::wstring W(const fs::path& path) {
  std::wstring out;
  const std::string s = path.string();
  std::mbstate_t state{};
  const char* src = s.c_str();
  // A wide character takes at least one byte of input, so the byte count plus one for the
  // terminator is enough room.
  std::vector<wchar_t> buffer(s.size() + 1);
  // Decodes by the current locale and returns the count without the terminator, or -1 cast to
  // size_t for an invalid sequence, which then yields an empty path.
  size_t n = std::mbsrtowcs(buffer.data(), &src, buffer.size(), &state);
  return n == static_cast<size_t>(-1) ? std::wstring() : std::wstring(buffer.data(), n);
}

// Builds one entry of a page list: path, password and pages, separated by ## and closed by a
// semicolon. For b.pdf with no password and pages 4 and 2 it gives `b.pdf####4,2,##;`. Entries are
// simply joined to merge several files.
std::wstring Unit(const fs::path& path, const std::wstring& password, std::vector<int> pages) {
  std::wstring text = W(path) + L"##" + password + L"##";
  for (int page : pages) text += std::to_wstring(page) + L",";
  return text + L"##;";
}

// Reduces a user's recorded events to (event, code) pairs, so that order, number and result are
// compared at once.
Pairs PairsOf(const void* user) {
  Pairs out;
  for (const auto& e : EventRecorder::Instance().EventsOf(user)) out.emplace_back(e.event, e.code);
  return out;
}

// Used for their addresses alone. Tests can reuse an index because the recorder is cleared between
// them.
int g_users[32];

// The sample files are made once for the whole suite and shared, so tests must not change them and
// should write to target names of their own. The library itself is set up and cleaned up around
// each test.
class TravinexExportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(testenv::MakeDir("exports"));
    // The last number identifies the document in its page widths: PageWidth(2, 4) is page 4 of
    // b.pdf. Merged output can be traced back to its source pages that way.
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("a.pdf"), 3, 1));
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("b.pdf"), 4, 2));
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("big.pdf"), 300, 3));
    ASSERT_TRUE(
        pdfsamples::EncryptPdf(Path("a.pdf"), Path("user.pdf"), "用户pw", "owner", true, true));
    // With an empty user password the file opens without one, yet its restrictions hold until the
    // owner password is given.
    ASSERT_TRUE(
        pdfsamples::EncryptPdf(Path("a.pdf"), Path("owner-only.pdf"), "", "owner", false, false));
    ASSERT_TRUE(pdfsamples::MakeDamagedPdf(Path("damaged.pdf")));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    EventRecorder::Instance().Clear();
    ASSERT_TRUE(Travinex_Init(&EventRecorder::Callback, nullptr));
  }
  void TearDown() override {
    // Cleaning up first means that events of a request still ending are recorded before the
    // recorder is emptied for the next test.
    Travinex_CleanUp();
    EventRecorder::Instance().Clear();
  }
  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }
  static std::wstring WPath(const std::string& name) { return W(*dir_ / name); }
  static bool Wait(int event, const void* user) {
    return EventRecorder::Instance().WaitFor(event, user);
  }

  static fs::path* dir_;
};

fs::path* TravinexExportsTest::dir_ = nullptr;

TEST_F(TravinexExportsTest, ProbesPassThePdfLibraryResultsThrough) {
  EXPECT_EQ(Travinex_OpenFile(WPath("a.pdf").c_str(), L""), PDF_CONVERT_OK);
  EXPECT_EQ(Travinex_OpenFile(WPath("user.pdf").c_str(), L""), PDF_CONVERT_NEED_PASSWORD);
  EXPECT_EQ(Travinex_OpenFile(WPath("user.pdf").c_str(), L"用户pw"), PDF_CONVERT_OK);
  EXPECT_EQ(Travinex_OpenFile(WPath("damaged.pdf").c_str(), L""), PDF_CONVERT_DAMAGED);
  EXPECT_EQ(Travinex_GetPagesNums(WPath("b.pdf").c_str(), L""), 4);
  EXPECT_FALSE(Travinex_IsEnableModify(WPath("owner-only.pdf").c_str(), L""));
  EXPECT_TRUE(Travinex_IsEnableModify(WPath("owner-only.pdf").c_str(), L"owner"));
  // Starts as the opposite of the expected answer, so the check fails if the probe leaves it
  // unwritten.
  bool convertible = false;
  EXPECT_EQ(Travinex_PDFConvertible(WPath("a.pdf").c_str(), L"", &convertible), PDF_CONVERT_OK);
  EXPECT_TRUE(convertible);
}

// A FIFO, a folder or a missing path is refused at once by every probe: nothing waits for a
// writer on the FIFO. Should a probe block, the FIFO gets a writer so the test ends.
TEST_F(TravinexExportsTest, ProbesRefuseWhatIsNoRegularFileAtOnce) {
  const fs::path fifo = *dir_ / "probe.fifo";
  ASSERT_TRUE(fs::exists(fifo) || mkfifo(fifo.c_str(), 0600) == 0);
  const fs::path folder = *dir_ / "probe-folder.pdf";
  fs::create_directories(folder);
  const fs::path missing = *dir_ / "probe-missing.pdf";
  for (const fs::path& path : {fifo, folder, missing}) {
    SCOPED_TRACE(path);
    const std::wstring wide = W(path);
    // The probes run on another thread so that a blocked one can be noticed. The path is captured
    // by value, which keeps the thread independent of the loop's variables.
    auto probes = std::async(std::launch::async, [wide] {
      bool convertible = true;
      // Called ahead of the tuple because the order in which function arguments are evaluated is
      // unspecified: inside the list, `convertible` might be read before the probe had written it.
      const PDFConvertErrorCode convertible_rc =
          Travinex_PDFConvertible(wide.c_str(), L"", &convertible);
      return std::make_tuple(
          Travinex_OpenFile(wide.c_str(), L""), Travinex_GetPagesNums(wide.c_str(), L""),
          Travinex_IsEnableModify(wide.c_str(), L""), convertible_rc, convertible);
    });
    if (probes.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // A future from std::async waits for its thread when destroyed, so failing at once would
      // leave the test stuck behind the probe. Opening the FIFO with O_RDWR counts as a writer and
      // releases a blocked open for reading.
      const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      probes.wait();
      close(writer);
      FAIL() << "a probe waited on the path";
    }
    const auto [open_rc, pages, modify, convertible_rc, convertible] = probes.get();
    EXPECT_EQ(open_rc, PDF_CONVERT_FILE_NOT_FOUND);
    EXPECT_EQ(pages, 0);
    EXPECT_FALSE(modify);
    EXPECT_EQ(convertible_rc, PDF_CONVERT_FILE_NOT_FOUND);
    EXPECT_FALSE(convertible);
  }
}

// A large file that is no PDF is known as such from its first and last kilobytes: every
// probe refuses it having read a few of them, whatever the file's size.
TEST_F(TravinexExportsTest, ProbesReadOnlyTheEndsOfALargeFileThatIsNoPdf) {
  constexpr uint64_t kSize = uint64_t{64} << 20;
  // Name, first bytes and last bytes. The three cases lack both marks, the trailer, and the
  // header, so neither end alone may be enough to pass a file as a PDF.
  const std::tuple<const char*, const char*, const char*> files[] = {
      {"zeros.pdf", "", ""},
      {"no-trailer.pdf", "%PDF-1.4\n1 0 obj\n", ""},
      {"no-header.pdf", "", "\nstartxref\n0\n%%EOF\n"},
  };
  for (const auto& [name, head, tail] : files) {
    SCOPED_TRACE(name);
    testenv::MakeSparseFile(*dir_ / name, head, kSize, tail);
    const std::wstring path = WPath(name);
    // The probes are called directly on this thread, so its own byte count covers what they read
    // here.
    const uint64_t before = testenv::ThreadBytesRead();
    bool convertible = true;
    EXPECT_EQ(Travinex_OpenFile(path.c_str(), L""), PDF_CONVERT_DAMAGED);
    EXPECT_EQ(Travinex_GetPagesNums(path.c_str(), L""), 0);
    EXPECT_EQ(Travinex_PDFConvertible(path.c_str(), L"", &convertible), PDF_CONVERT_DAMAGED);
    EXPECT_FALSE(convertible);
    EXPECT_FALSE(Travinex_IsEnableModify(path.c_str(), L""));
    // The limit of 256 KiB is for all the probes above together, against a file of 64 MiB, which
    // is 256 times as much.
    EXPECT_LT(testenv::ThreadBytesRead() - before, uint64_t{256} << 10);
  }
}

TEST_F(TravinexExportsTest, MergeSendsStartThenEndAndWritesThePagesInOrder) {
  const std::wstring list = Unit(*dir_ / "b.pdf", L"", {4, 2}) +
                            Unit(*dir_ / "user.pdf", L"用户pw", {1}) +
                            Unit(*dir_ / "a.pdf", L"", {3});
  Travinex_CombinFile(list.c_str(), WPath("merged.pdf").c_str(), 0.01, &g_users[0]);
  ASSERT_TRUE(Wait(TRAVINEX_EVENT_COMBINE_END, &g_users[0]));
  EXPECT_EQ(PairsOf(&g_users[0]), (Pairs{{8, -1}, {9, 0}}));
  // Pages come in list order, not in document order: 4 and 2 of b.pdf, 1 of user.pdf, 3 of a.pdf.
  // user.pdf was encrypted from a.pdf, so its first page has the width PageWidth(1, 1).
  EXPECT_EQ(Inspect(Path("merged.pdf")).page_widths,
            (std::vector<int>{PageWidth(2, 4), PageWidth(2, 2), PageWidth(1, 1), PageWidth(1, 3)}));

  // A merge naming a missing file is queued; the failure comes in its end event.
  const std::wstring bad = Unit(*dir_ / "a.pdf", L"", {1}) + Unit(*dir_ / "gone.pdf", L"", {1});
  Travinex_CombinFile(bad.c_str(), WPath("bad.pdf").c_str(), 0.01, &g_users[1]);
  ASSERT_TRUE(Wait(TRAVINEX_EVENT_COMBINE_END, &g_users[1]));
  EXPECT_EQ(PairsOf(&g_users[1]), (Pairs{{8, -1}, {9, PDF_CONVERT_FILE_NOT_FOUND}}));
  // The first entry was valid, yet a merge that fails on a later one must leave no partial target
  // behind.
  EXPECT_FALSE(fs::exists(Path("bad.pdf")));
}

// The PDF tools map none of the PDF-to-Word converter's libraries: those come in with the
// first conversion (this binary runs none).
TEST_F(TravinexExportsTest, PdfToolsLeaveThePdfToWordLibrariesUnloaded) {
  const std::wstring list = Unit(*dir_ / "a.pdf", L"", {2, 1});
  Travinex_CombinFile(list.c_str(), WPath("tools-only.pdf").c_str(), 0.01, &g_users[3]);
  // The merge has to be over before the mappings are read, so that whatever it loads is already
  // listed.
  ASSERT_TRUE(Wait(TRAVINEX_EVENT_COMBINE_END, &g_users[3]));
  EXPECT_EQ(PairsOf(&g_users[3]), (Pairs{{8, -1}, {9, 0}}));
  std::ifstream maps("/proc/self/maps");
  // If the file could not be read, the loop below would find no lines and pass without checking
  // anything.
  ASSERT_TRUE(maps.is_open());
  for (std::string line; std::getline(maps, line);) {
    // Searched as substrings of each mapping line, so a library with a version suffix, such as one
    // starting with libpoppler, is found too.
    for (const char* library : {"libKelmPdf2Word.so", "libpoppler", "libxml2", "libgsf"}) {
      EXPECT_EQ(line.find(library), std::string::npos) << line;
    }
  }
}

TEST_F(TravinexExportsTest, SplitByPageListsWritesOnePiecePerRequest) {
  const std::vector<std::vector<int>> pieces = {{1, 2}, {3}, {4}};
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::wstring list = Unit(*dir_ / "b.pdf", L"", pieces[i]);
    const std::wstring target = WPath("piece" + std::to_string(i) + ".pdf");
    Travinex_SplitFile(list.c_str(), target.c_str(), 0.01, &g_users[i]);
    // A split reports with the combine event numbers, 8 and 9, so the wait is for a combine end.
    ASSERT_TRUE(Wait(TRAVINEX_EVENT_COMBINE_END, &g_users[i]));
    EXPECT_EQ(PairsOf(&g_users[i]), (Pairs{{8, -1}, {9, 0}}));
  }
  EXPECT_EQ(Inspect(Path("piece0.pdf")).page_widths,
            (std::vector<int>{PageWidth(2, 1), PageWidth(2, 2)}));
  EXPECT_EQ(Inspect(Path("piece1.pdf")).page_widths, std::vector<int>{PageWidth(2, 3)});
  EXPECT_EQ(Inspect(Path("piece2.pdf")).page_widths, std::vector<int>{PageWidth(2, 4)});
}

TEST_F(TravinexExportsTest, EncryptAppliesEachPermissionChoice) {
  struct Case {
    std::int32_t print;
    std::int32_t modify;
  };
  // A value of 0 allows the action, while 2 for print or 4 for modify forbids it. The first case
  // therefore forbids printing but allows changes, and the last allows both.
  const Case cases[] = {{2, 0}, {0, 4}, {2, 4}, {0, 0}};
  std::vector<std::string> passwords;
  // A different password for each file shows up any mix-up between requests that are queued
  // together.
  for (size_t i = 0; i < 4; ++i) passwords.push_back("密码" + std::to_string(i));
  for (size_t i = 0; i < 4; ++i) {
    std::string user = passwords[i];  // overwritten at once: the library keeps its own copy
    std::string owner;
    _PDF_ENCRYPTED_DATA_INFO__ options{user.c_str(),   owner.c_str(),   0, 0,
                                       cases[i].print, cases[i].modify, 0};
    Travinex_Encrypt_PermissionFile(WPath("a.pdf").c_str(), L"", options,
                                    WPath("enc" + std::to_string(i) + ".pdf").c_str(), 0.01,
                                    &g_users[i]);
    user.assign(user.size(), 'x');
  }
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(Wait(TRAVINEX_EVENT_ENCRYPT_END, &g_users[i]));
    EXPECT_EQ(PairsOf(&g_users[i]), (Pairs{{6, -1}, {7, 0}}));
    const std::string file = Path("enc" + std::to_string(i) + ".pdf");
    // The file must refuse to open without its password; otherwise the permission checks below
    // would say little about the encryption.
    EXPECT_TRUE(Inspect(file, "").password_error);
    auto facts = Inspect(file, passwords[i]);
    // The remaining facts mean something only for a document that opened, so the test stops here
    // if it did not.
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.revision, 6);
    // The allowed flag is the reverse of the option: the case {0, 4} expects printing allowed and
    // changes refused.
    EXPECT_EQ(facts.print_allowed, cases[i].print == 0);
    EXPECT_EQ(facts.modify_allowed, cases[i].modify == 0);
  }
}

TEST_F(TravinexExportsTest, DecryptReportsRightWrongMissingAndDamagedSources) {
  Travinex_DecryptFile(WPath("user.pdf").c_str(), L"用户pw", WPath("plain.pdf").c_str(), 0.01,
                       &g_users[0]);
  Travinex_DecryptFile(WPath("user.pdf").c_str(), L"wrong", WPath("wrong.pdf").c_str(), 0.01,
                       &g_users[1]);
  Travinex_DecryptFile(WPath("missing.pdf").c_str(), L"", WPath("m.pdf").c_str(), 0.01,
                       &g_users[2]);
  Travinex_DecryptFile(WPath("damaged.pdf").c_str(), L"", WPath("d.pdf").c_str(), 0.01,
                       &g_users[3]);
  // Requests run in order: once the last has ended, every earlier one has ended too.
  ASSERT_TRUE(Wait(TRAVINEX_EVENT_DECRYPT_END, &g_users[3]));
  EXPECT_EQ(PairsOf(&g_users[0]), (Pairs{{4, -1}, {5, 0}}));
  // A wrong password gives the same code as a missing one; there is no separate result for it.
  EXPECT_EQ(PairsOf(&g_users[1]), (Pairs{{4, -1}, {5, PDF_CONVERT_NEED_PASSWORD}}));
  EXPECT_EQ(PairsOf(&g_users[2]), (Pairs{{4, -1}, {5, PDF_CONVERT_FILE_NOT_FOUND}}));
  EXPECT_EQ(PairsOf(&g_users[3]), (Pairs{{4, -1}, {5, PDF_CONVERT_DAMAGED}}));
  EXPECT_FALSE(Inspect(Path("plain.pdf")).encrypted);
  EXPECT_TRUE(Inspect(Path("plain.pdf")).opened);
  // Neither the wrong password nor the damaged source may leave a target file.
  EXPECT_FALSE(fs::exists(Path("wrong.pdf")));
  EXPECT_FALSE(fs::exists(Path("d.pdf")));
}

TEST_F(TravinexExportsTest, CleanUpLetsTheRunningRequestEndBeforeItReturns) {
  std::atomic<bool> cleaned_up{false};
  std::atomic<bool> end_before_return{false};
  // The hook runs on a thread of the library while the test thread is inside the cleanup, which is
  // why both flags are atomic.
  EventRecorder::Instance().SetHook([&](const RecordedEvent& e) {
    if (e.event == TRAVINEX_EVENT_COMBINE_END && e.user == &g_users[0]) {
      // True if the end event arrives while the flag is still unset, that is, before the cleanup
      // has returned to the test.
      end_before_return = !cleaned_up;
    }
  });
  std::vector<int> all(300);
  // Lists the pages in reverse, from 300 down to 1. The length makes it likely that the merge is
  // still running when the cleanup is called.
  for (int i = 0; i < 300; ++i) all[i] = 300 - i;
  Travinex_CombinFile(Unit(*dir_ / "big.pdf", L"", all).c_str(), WPath("long.pdf").c_str(), 0.01,
                      &g_users[0]);
  Travinex_CombinFile(Unit(*dir_ / "a.pdf", L"", {1}).c_str(), WPath("next.pdf").c_str(), 0.01,
                      &g_users[1]);
  // Waiting for the start makes sure that the first request is past the waiting stage, since
  // waiting requests may be dropped by the cleanup.
  ASSERT_TRUE(Wait(TRAVINEX_EVENT_COMBINE_START, &g_users[0]));
  Travinex_CleanUp();
  cleaned_up = true;
  EXPECT_TRUE(end_before_return);
  EXPECT_EQ(PairsOf(&g_users[0]), (Pairs{{8, -1}, {9, 0}}));
  EXPECT_EQ(Inspect(Path("long.pdf")).page_widths.size(), 300U);
  // Whatever state the second request was in, nothing more arrives after the return.
  const size_t events_after = EventRecorder::Instance().All().size();
  Travinex_Init(&EventRecorder::Callback, nullptr);
  Travinex_CombinFile(Unit(*dir_ / "a.pdf", L"", {2}).c_str(), WPath("again.pdf").c_str(), 0.01,
                      &g_users[2]);
  ASSERT_TRUE(Wait(TRAVINEX_EVENT_COMBINE_END, &g_users[2]));
  // Exactly the start and the end of the third request were added; a late event of the second one
  // would raise the total further. The library also has to work again after a cleanup and a new
  // Init.
  EXPECT_EQ(EventRecorder::Instance().All().size(), events_after + 2);
}

// Needs no Init or sample files, so it stands outside the fixture: it reads the symbol table of
// the built library and not the loaded one.
TEST(TravinexLibraryTest, ExportsExactlyTheTwelveFunctions) {
  const fs::path library = testenv::BinDir() / "libTravinex.so";
  ASSERT_TRUE(fs::exists(library)) << library;
  // Lists the dynamic symbols that the library itself defines, leaving out those it imports. The
  // quotes keep a path with spaces in one piece.
  const std::string command = "nm -D --defined-only '" + library.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> functions;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    char type = 0;
    char name[400] = {};
    // Skips the address, then reads the type letter and the name; 399 characters and the
    // terminator just fit the buffer. T is a global function, W a weak symbol and i an indirect
    // function, while data symbols are passed over. A line with another layout does not give two
    // values and is ignored.
    if (sscanf(line, "%*s %c %399s", &type, name) == 2 &&
        (type == 'T' || type == 'W' || type == 'i')) {
      functions.insert(name);
    }
  }
  pclose(pipe);
  const std::set<std::string> expected = {"Travinex_Init",
                                          "Travinex_CleanUp",
                                          "Travinex_AddConvertPDFToWord",
                                          "Travinex_SetStatusPDFToWord",
                                          "Travinex_GetPagesNums",
                                          "Travinex_IsEnableModify",
                                          "Travinex_OpenFile",
                                          "Travinex_PDFConvertible",
                                          "Travinex_DecryptFile",
                                          "Travinex_Encrypt_PermissionFile",
                                          "Travinex_CombinFile",
                                          "Travinex_SplitFile"};
  // Compares whole sets, so an extra export fails the test just as a missing one does. A C++
  // function that leaked out would appear here under its mangled name.
  EXPECT_EQ(functions, expected);
}

}  // namespace
