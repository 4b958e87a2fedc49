// Dialog helpers and the clipboard without a display.
#include "platform/dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/clipboard.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "support/test_env.h"

namespace os {
namespace {

TEST(DialogsTest, HeadlessDialogsAnswerWhatTheTestSet) {
  SetHeadlessDialogAnswer({L"/d/a.pdf", L"/d/b.pdf"});
  const std::vector<FileFilter> filters = {{L"PDF 文件", L"*.pdf"}};
  EXPECT_EQ(ShowOpenFileDialog(0, L"选择文件", filters, true),
            (std::vector<std::wstring>{L"/d/a.pdf", L"/d/b.pdf"}));
  auto asked = LastHeadlessDialog();
  EXPECT_EQ(asked.kind, DialogRequest::kOpenFile);
  EXPECT_EQ(asked.title, L"选择文件");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].pattern, L"*.pdf");
  EXPECT_TRUE(asked.multi_select);
  // The two-path answer is still set, but a single-select request gets one path of it.
  EXPECT_EQ(ShowOpenFileDialog(0, L"t", filters, false).size(), 1u);
  EXPECT_EQ(BrowseForFolder(0, L"输出目录"), L"/d/a.pdf");
  EXPECT_EQ(LastHeadlessDialog().kind, DialogRequest::kFolder);
  EXPECT_EQ(ShowSaveFileDialog(0, L"保存", L"/home/u/Documents/r.pdf"), L"/d/a.pdf");
  EXPECT_EQ(LastHeadlessDialog().kind, DialogRequest::kSaveFile);
  EXPECT_EQ(LastHeadlessDialog().proposed, L"/home/u/Documents/r.pdf");
  // An empty answer acts as a cancel: the open dialog gives an empty list, the other two an empty
  // string.
  SetHeadlessDialogAnswer({});
  EXPECT_TRUE(ShowOpenFileDialog(0, L"t", filters, true).empty());
  EXPECT_EQ(BrowseForFolder(0, L"t"), L"");
  EXPECT_EQ(ShowSaveFileDialog(0, L"t", L"/x"), L"");  // cancelled
}

TEST(DialogsTest, ClipboardKeepsText) {
  EXPECT_TRUE(SetClipboardText(L"复制的文字"));
  EXPECT_EQ(GetClipboardText(), L"复制的文字");
}

// Without a file manager on the bus the folder opens with the default handler.
TEST(DialogsTest, OpenFolderAndSelectFallsBackToTheFolder) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelmoria-bus", 1);
  const auto dir = testenv::MakeDir("open_folder");
  const auto out = dir / "opened.txt";
  const auto script = dir / "handler.sh";
  // The script writes its argument to a .tmp file and then renames it, so opened.txt appears with
  // its full content. Writing it directly would let the polling loop see the file before the text
  // was in it.
  testenv::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + out.string() +
                                 ".tmp\" && mv \"" + out.string() + ".tmp\" \"" + out.string() +
                                 "\"\n");
  chmod(script.c_str(), 0700);
  SetDefaultHandlerProgram(script.string());
  testenv::WriteFile(dir / "a.pdf", "x");

  const std::string folder_uri = "file://" + dir.string();  // no character to escape
  for (const auto& path : {dir / "a.pdf", dir / "missing.pdf"}) {
    SCOPED_TRACE(path.string());
    // Without this the second round would find the first round's output and pass even if no
    // handler ran.
    std::filesystem::remove(out);
    ASSERT_TRUE(OpenFolderAndSelect(Utf8ToWide(path.string())));
    // The handler may still be running when the call returns, so its output is polled for, with a
    // ten second ceiling.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(testenv::ReadFile(out), folder_uri);
  }
  EXPECT_FALSE(OpenFolderAndSelect(L""));
  // Here the folder itself is absent, so nothing can be opened, unlike missing.pdf in an existing
  // folder.
  EXPECT_FALSE(OpenFolderAndSelect(L"/nonexistent-kelmoria/a.pdf"));
  SetDefaultHandlerProgram("");
}

}  // namespace
}  // namespace os
