/*
 * Checks the mapping from a conversion code to the server's type number, the record type and the
 * URL path. One loop runs over a table with a row for each code, and the other tests cover type
 * numbers without a path and the packing of codes and list keys.
 */
#include "engine/convert_type.h"

#include <gtest/gtest.h>

namespace {

struct TypeCase {
  ConvertTypeCode code;
  ServerConvertType server;
  RecordConvertType record;
  const char* path;  // appended to the host; "" when the host stays alone
};

// The low half of a code is the source and the high half the target: 0x10003 is PDF (3) to Word
// (1), 0x30001 the reverse. -1 means no counterpart, and a server type may exist without a path,
// as 7 does.
const TypeCase kTypeCases[] = {
    {0x30001, 0, 7, "/convert/word/to/pdf"},
    {0x30006, 1, 8, "/convert/excel/to/pdf"},
    {0x30002, 2, 9, "/convert/ppt/to/pdf"},
    {0x30004, 3, 5, "/convert/jpg/to/pdf"},
    {0x40003, 4, 4, "/convert/pdf/to/jpg"},
    {0x20003, 5, 3, "/convert/pdf/to/ppt"},
    {0x10003, 6, 1, "/convert/pdf/to/word"},
    {0x30009, 7, -1, ""},
    {0x10005, 8, 10, "/convert/caj/to/word"},
    {0x70003, 9, 6, "/convert/pdf/to/html"},
    {0x60003, 10, 2, "/convert/pdf/to/excel"},
    {0x80003, 11, -1, ""},
    {0x30008, 12, -1, ""},
    {0x90003, 13, -1, ""},
    {0x10004, 14, 15, "/convert/jpg/to/word"},  // record type 15, not 11
    {0x50003, -1, -1, ""},                      // PDF source, unknown target
    {0, -1, -1, ""},
};

TEST(ConvertTypeTest, TablesMapEveryCode) {
  for (const auto& c : kTypeCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    EXPECT_EQ(GetServerConvertType(c.code), c.server);
    EXPECT_EQ(GetRecordConvertType(c.code), c.record);
    EXPECT_EQ(GetConvertUrl("https://h", c.server), std::string("https://h") + c.path);
  }
}

TEST(ConvertTypeTest, UrlOfTypesWithoutPathIsTheHost) {
  for (ServerConvertType type : {7, 11, 12, 13, -1, 15, 1000, -7}) {
    EXPECT_EQ(GetConvertUrl("https://conv.example:8443", type), "https://conv.example:8443");
  }
}

TEST(ConvertTypeTest, CodeHalvesAndTaskListKeys) {
  EXPECT_EQ(MakeConvertTypeCode(kDocPdf, kDocWord), kConvertPdfToWord);
  EXPECT_EQ(GetSourceKind(kConvertPdfSplit), kDocPdf);
  EXPECT_EQ(GetTargetKind(kConvertPdfSplit), kDocPdfSet);
  EXPECT_EQ(GetTaskListKey(0x10003, ListKind::kNormal), 0x10003u);
  // The big-file list adds 0x1000000 to the code, so one conversion type has two separate lists.
  EXPECT_EQ(GetTaskListKey(0x10003, ListKind::kBigFiles), 0x1010003u);
  EXPECT_TRUE(IsPdfToolCode(kConvertPdfMerge));
  EXPECT_FALSE(IsPdfToolCode(kConvertPdfToWord));
}

}  // namespace
