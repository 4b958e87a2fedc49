/*
 * Checks what conversion tasks share, through COnlineConverter: ids, sizes, the PDF probe,
 * passwords, saving, page-list text and the routing of failures. The probe tests install a
 * FakeProbeLibrary and register their files before they build a task, because the probe runs in
 * the background and looks its path up in that table. WaitProbed then blocks until the task's
 * callback arrives, so the expectations after it read a finished record. The probe exports are
 * shared by the whole process, and the fake's destructor replaces them with empty ones.
 */
#include "engine/convert_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "core/text_util.h"
#include "core/xml_document.h"
#include "engine/online_converter.h"
#include "recording_delegate.h"
#include "support/test_env.h"

namespace {

// Stands in for the local library's two probe exports: a table of files the "library"
// knows, with the password each needs.
class FakeProbeLibrary {
 public:
  struct Pdf {
    std::wstring password;  // empty: opens without one
    int pages = 0;
  };

  // The lambdas capture this, so the exports must not stay installed once the object is gone; the
  // destructor swaps in an empty set.
  FakeProbeLibrary() {
    PdfProbeExports exports;
    exports.open_file = [this](const wchar_t* path, const wchar_t* password) {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = pdfs_.find(path);
      if (it == pdfs_.end()) return 3;  // not a PDF
      // A file without a password opens whatever is offered. With L"secret" registered, an empty
      // password and L"wrong" both give 4, and L"secret" gives 0.
      if (it->second.password.empty() || it->second.password == password) return 0;
      return 4;
    };
    // The password is ignored, so a locked file's page count is returned without it; an unknown
    // path gives -1.
    exports.get_pages = [this](const wchar_t* path, const wchar_t*) {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = pdfs_.find(path);
      return it == pdfs_.end() ? -1 : it->second.pages;
    };
    SetPdfProbeExports(exports);
  }
  ~FakeProbeLibrary() { SetPdfProbeExports(PdfProbeExports{}); }

  // Replaces an earlier entry for the same path. Call it before building a task on that path, or
  // the probe may find no entry and get 3.
  void Add(const std::wstring& path, Pdf pdf) {
    std::lock_guard<std::mutex> lock(mutex_);
    pdfs_[path] = std::move(pdf);
  }

 private:
  std::mutex mutex_;
  std::map<std::wstring, Pdf> pdfs_;
};

std::wstring MakeFile(const std::string& name, const std::string& bytes) {
  const auto path = testenv::MakeDir("task") / name;
  testenv::WriteFile(path, bytes);
  return Utf8ToWide(path.string());
}

// Waits for the background probe through the callback the screens use.
bool WaitProbed(CKMConvertTask& task, bool* needs_password = nullptr) {
  std::mutex mutex;
  std::condition_variable done;
  int calls = 0;
  bool needs = false;
  task.WhenProbed([&](bool value) {
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    needs = value;
    done.notify_all();
  });
  // Taken only after WhenProbed returns: the callback can run at once on this thread, and holding
  // the mutex across that call would deadlock with the callback's own lock.
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate also covers a callback that came before the wait began, whose notification would
  // otherwise be missed.
  const bool ok = done.wait_for(lock, std::chrono::seconds(10), [&] { return calls > 0; });
  if (needs_password) *needs_password = needs;
  return ok && calls == 1;
}

TEST(ConvertTaskTest, IdsAreConsecutiveAndSizeComesFromTheFile) {
  const std::wstring path = MakeFile("a.docx", "12345");
  // A size of 0 makes the task read the file's size, 5 for "12345"; the 77 passed below is kept as
  // given for the same file.
  COnlineConverter first(path, kConvertWordToPdf, 0);
  COnlineConverter second(path, kConvertWordToPdf, 77);
  EXPECT_EQ(second.GetId(), first.GetId() + 1);
  EXPECT_GE(first.GetId(), 2);
  EXPECT_EQ(first.GetFileSize(), 5u);
  EXPECT_EQ(second.GetFileSize(), 77u);
  EXPECT_EQ(first.GetFileName(), L"a.docx");
  COnlineConverter missing(L"/no/such/file.pdf", kConvertPdfToExcel, 0);
  EXPECT_EQ(missing.GetFileSize(), 0u);
  EXPECT_FALSE(missing.GetProbeInfo().probed);  // no probe for a missing file
  EXPECT_TRUE(missing.IsUnreadablePdf());
}

TEST(ConvertTaskTest, ProbeFillsTheRecordAndCallsBackOnce) {
  FakeProbeLibrary library;
  const std::wstring open = MakeFile("open.pdf", "%PDF");
  const std::wstring locked = MakeFile("locked.pdf", "%PDF");
  const std::wstring broken = MakeFile("broken.pdf", "junk");
  library.Add(open, {L"", 12});
  library.Add(locked, {L"secret", 3});

  COnlineConverter open_task(open, kConvertPdfToExcel, 0);
  bool needs = true;
  ASSERT_TRUE(WaitProbed(open_task, &needs));
  EXPECT_FALSE(needs);
  EXPECT_EQ(open_task.GetPageCount(), 12);
  EXPECT_FALSE(open_task.IsUnreadablePdf());
  EXPECT_TRUE(open_task.IsProbeDone());
  // Asked again after the probe: called at once.
  ASSERT_TRUE(WaitProbed(open_task, &needs));

  COnlineConverter locked_task(locked, kConvertPdfToExcel, 0);
  ASSERT_TRUE(WaitProbed(locked_task, &needs));
  EXPECT_TRUE(needs);
  EXPECT_EQ(locked_task.GetProbeInfo().needs_password, 1);
  // A refused password leaves the stored one as it was: still empty here, and still L"secret"
  // after L"wrong again" further down.
  EXPECT_FALSE(locked_task.SetPassword(L"wrong"));
  EXPECT_EQ(locked_task.GetPassword(), L"");
  EXPECT_TRUE(locked_task.SetPassword(L"secret"));
  EXPECT_EQ(locked_task.GetPageCount(), 3);
  EXPECT_FALSE(locked_task.SetPassword(L"wrong again"));
  EXPECT_EQ(locked_task.GetPassword(), L"secret");
  ASSERT_TRUE(WaitProbed(locked_task, &needs));
  EXPECT_FALSE(needs);  // a password is set now

  // This file was never added to the fake, so opening it gives 3. The probe still counts as done,
  // unlike that of a missing file, though both are unreadable.
  COnlineConverter broken_task(broken, kConvertPdfToExcel, 0);
  ASSERT_TRUE(WaitProbed(broken_task));
  EXPECT_TRUE(broken_task.GetProbeInfo().probed);
  EXPECT_TRUE(broken_task.IsUnreadablePdf());
}

TEST(ConvertTaskTest, SaveAndLoadCarryThePassword) {
  FakeProbeLibrary library;
  const std::wstring locked = MakeFile("saved.pdf", "%PDF");
  // The password holds characters that XML must escape, so a plain copy into the text would not
  // survive the reread.
  library.Add(locked, {L"pw<&\"", 4});
  COnlineConverter task(locked, kConvertPdfToExcel, 0);
  ASSERT_TRUE(WaitProbed(task));
  ASSERT_TRUE(task.SetPassword(L"pw<&\""));
  XmlDocument document;
  ASSERT_TRUE(document.Create(L"root"));
  XmlElement item = task.Save(document);
  ASSERT_TRUE(item.IsValid());
  EXPECT_EQ(item.GetTagName(), L"Item");
  XmlElement root;
  ASSERT_TRUE(document.GetRoot(root));
  // Save only returns the element; until it is attached to the tree, ToText would not write it.
  root.AppendChild(item);

  XmlDocument reread;
  ASSERT_TRUE(reread.LoadXml(document.ToText()));
  XmlElement saved = reread.GetRoot(root) ? root.FirstChildElement() : XmlElement();
  COnlineConverter restored(locked, kConvertPdfToExcel, 0);
  // Waiting first keeps the background probe from running alongside Load.
  ASSERT_TRUE(WaitProbed(restored));
  restored.Load(saved);
  EXPECT_EQ(restored.GetPassword(), L"pw<&\"");
  EXPECT_EQ(restored.GetPageCount(), 4);
}

TEST(ConvertTaskTest, NonPdfSourceNeedsNoProbe) {
  COnlineConverter task(MakeFile("w.docx", "x"), kConvertWordToPdf, 0);
  EXPECT_TRUE(task.IsProbeDone());
  EXPECT_FALSE(task.IsUnreadablePdf());
  int calls = 0;
  // Starts true, so the false expected below can come only from the callback, which must run
  // before WhenProbed returns.
  bool value = true;
  task.WhenProbed([&](bool needs) {
    ++calls;
    value = needs;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(value);
}

TEST(ConvertTaskTest, PageListText) {
  struct Case {
    const wchar_t* password;
    int first, last;
    const wchar_t* text;
  };
  // Each page number is followed by a comma. An empty password leaves four hashes in a row, and so
  // does a first page beyond the last, which lists no pages.
  const Case cases[] = {
      {L"", 1, 3, L"C:\\a.pdf####1,2,3,##;"},
      {L"x", 2, 2, L"C:\\a.pdf##x##2,##;"},
      {L"x", 3, 2, L"C:\\a.pdf##x####;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CKMConvertTask::FormatPageListText(L"C:\\a.pdf", c.password, c.first, c.last),
              c.text);
  }
}

TEST(ConvertTaskTest, FailRoutesToOneDelegateCall) {
  const std::wstring path = MakeFile("f.docx", "x");
  struct Case {
    CONVERT_ERROR code;
    const char* event;
  };
  const Case cases[] = {{CONVERT_ERROR_UNCONVERTIBLE, "unconvertible"},
                        {CONVERT_ERROR_SERVER, "error"},
                        {CONVERT_ERROR_HTTP, "error"},
                        {CONVERT_ERROR_NO_BALANCE, "error"},
                        {CONVERT_ERROR_KNOTTY, "knotty"}};
  for (const auto& c : cases) {
    COnlineConverter task(path, kConvertWordToPdf, 0);
    RecordingDelegate delegate;
    task.SetDelegate(&delegate);
    task.SetRunning(true);
    task.Fail(c.code, L"text");
    EXPECT_TRUE(task.IsFailed());
    EXPECT_FALSE(task.IsRunning());
    // Comparing the whole list also proves that no second event was sent.
    EXPECT_EQ(delegate.Events(), std::vector<std::string>{c.event});
  }
  // Without a delegate there is nobody to tell, yet the task must still end up failed.
  COnlineConverter detached(path, kConvertWordToPdf, 0);
  detached.Fail(CONVERT_ERROR_UNCONVERTIBLE, L"");
  EXPECT_TRUE(detached.IsFailed());
}

}  // namespace
