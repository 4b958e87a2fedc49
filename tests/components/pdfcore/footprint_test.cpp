// What a program of the PDF tools alone maps: libqpdf and the C++ library, not GLib and GIO,
// whose loading and start-up would weigh more than the work on a small document.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "components/pdfcore/pdfcore.h"

namespace {

TEST(PdfcoreFootprintTest, EveryOperationLeavesGlibUnmapped) {
  // Every operation is called, so the linker takes in all that they need; none has a file.
  const wchar_t* missing = L"/nonexistent/in.pdf";
  EXPECT_EQ(PDFCORE_GetPagesNum(missing, L""), 0);
  EXPECT_NE(PDFCORE_OnCombin(L"/nonexistent/in.pdf##1,##;", L"/nonexistent/out.pdf"), PDFCORE_OK);
  EXPECT_NE(PDFCORE_OnDecrypt(missing, L"u", L"/nonexistent/out.pdf"), PDFCORE_OK);
  _ENCRYPTED_DATA_INFO__ options{"u", "o", 0, 0, PDFCORE_FORBID_PRINT, PDFCORE_FORBID_MODIFY, 0};
  EXPECT_NE(PDFCORE_OnEncrypt_Permission(missing, L"", options, L"/nonexistent/out.pdf"),
            PDFCORE_OK);
  std::ifstream maps("/proc/self/maps");
  ASSERT_TRUE(maps.is_open());
  for (std::string line; std::getline(maps, line);) {
    for (const char* library : {"libglib-2.0", "libgobject-2.0", "libgio-2.0"}) {
      EXPECT_EQ(line.find(library), std::string::npos) << line;
    }
  }
}

}  // namespace
