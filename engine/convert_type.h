// Conversion codes: (target kind << 16) | source kind, and the fixed tables that map a code
// to the conversion server's and the record service's own numbering.
#pragma once

#include <cstdint>
#include <string>

using ConvertTypeCode = uint32_t;
using ServerConvertType = int32_t;
using RecordConvertType = int32_t;

// Document kinds, the 16-bit halves of a conversion code.
enum DocumentKind : uint16_t {
  kDocWord = 1,
  kDocPowerPoint = 2,
  kDocPdf = 3,
  kDocJpg = 4,
  kDocCaj = 5,
  kDocExcel = 6,
  kDocHtml = 7,
  kDocEncryptedPdf = 8,
  kDocPdfSet = 9,
};

constexpr ConvertTypeCode MakeConvertTypeCode(uint16_t source, uint16_t target) {
  return (static_cast<ConvertTypeCode>(target) << 16) | source;
}
constexpr uint16_t GetSourceKind(ConvertTypeCode code) { return code & 0xFFFF; }
constexpr uint16_t GetTargetKind(ConvertTypeCode code) { return code >> 16; }

// The codes the program uses.
inline constexpr ConvertTypeCode kConvertPdfToWord = 0x10003;
inline constexpr ConvertTypeCode kConvertPdfToExcel = 0x60003;
inline constexpr ConvertTypeCode kConvertPdfToPpt = 0x20003;
inline constexpr ConvertTypeCode kConvertPdfToJpg = 0x40003;
inline constexpr ConvertTypeCode kConvertPdfToHtml = 0x70003;
inline constexpr ConvertTypeCode kConvertWordToPdf = 0x30001;
inline constexpr ConvertTypeCode kConvertExcelToPdf = 0x30006;
inline constexpr ConvertTypeCode kConvertPptToPdf = 0x30002;
inline constexpr ConvertTypeCode kConvertCajToWord = 0x10005;
inline constexpr ConvertTypeCode kConvertJpgToPdf = 0x30004;
inline constexpr ConvertTypeCode kConvertJpgToWord = 0x10004;
inline constexpr ConvertTypeCode kConvertPdfMerge = 0x30009;
inline constexpr ConvertTypeCode kConvertPdfSplit = 0x90003;
inline constexpr ConvertTypeCode kConvertPdfEncrypt = 0x80003;
inline constexpr ConvertTypeCode kConvertPdfDecrypt = 0x30008;

// The conversion number of the conversion server and the pay service; -1 when none.
ServerConvertType GetServerConvertType(ConvertTypeCode code);
// The "convertType" of the records query and of each server record; -1 when none.
RecordConvertType GetRecordConvertType(ConvertTypeCode code);
// `host` followed by the conversion path of `type`; `host` alone for a type without one.
std::string GetConvertUrl(const std::string& host, ServerConvertType type);
// Which of a page's two lists: its ordinary one, or the one its big files are kept apart in.
enum class ListKind : uint32_t { kNormal = 0, kBigFiles = 1 };
// The key a task list is filed under: the big-file list of a code sits 0x1000000 above it.
constexpr uint32_t GetTaskListKey(ConvertTypeCode code, ListKind kind) {
  return code + static_cast<uint32_t>(kind) * 0x1000000;
}
// The four PDF tools run only locally and have no server records.
bool IsPdfToolCode(ConvertTypeCode code);
