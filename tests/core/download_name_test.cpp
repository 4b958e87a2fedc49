#include "core/download_name.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeDownloadFileNameTest, KeepsTheNameInsideItsFolder) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"report.pdf", L"report.pdf"},
      {L"name.pdf?id=7", L"name.pdf?id=7"},
      {L"../../etc/passwd", L"passwd"},
      {L"..\\..\\boot.ini", L"boot.ini"},
      {L"/abs/path/x.doc", L"x.doc"},
      {L"dir/", L"download"},
      {L"..", L"download"},
      {L".", L"download"},
      {L"....", L"download"},
      {L"", L"download"},
      {L"  spaced.txt \t", L"spaced.txt"},
      {L"a\rb\nc\x01.txt", L"abc.txt"},
      {L"文档.docx", L"文档.docx"},
      {L".hidden", L".hidden"},
      {std::wstring(200, L'.') + L"x", L"download"},               // dots only once cut
      {std::wstring(199, L'a') + L" x", std::wstring(199, L'a')},  // no blank end after the cut
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(utils::SafeDownloadFileName(in), want);
  }
}

TEST(SafeDownloadFileNameTest, CutsOverlongNamesOnCharacterBoundaries) {
  EXPECT_EQ(utils::SafeDownloadFileName(std::wstring(1000, L'a')).size(), 200u);
  // Three bytes each in UTF-8: 66 of them fit in 200 bytes.
  EXPECT_EQ(utils::SafeDownloadFileName(std::wstring(1000, L'文')).size(), 66u);
  // The stem gives way, the extension stays: 65 characters and ".pdf" take 199 bytes.
  EXPECT_EQ(utils::SafeDownloadFileName(std::wstring(300, L'文') + L".pdf"),
            std::wstring(65, L'文') + L".pdf");
  // An extension that leaves no room is cut like the rest.
  EXPECT_EQ(utils::SafeDownloadFileName(L"a." + std::wstring(300, L'x')),
            L"a." + std::wstring(198, L'x'));
}

}  // namespace
