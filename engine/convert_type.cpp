/*
 * Turns a conversion code into the numbers the conversion server and the record service use, and a
 * server number into a request address. The two code lookups scan small constant tables. A server
 * number then serves as an index into the path table, so the numbers in the first table and the
 * order of the paths must change together.
 */
#include "engine/convert_type.h"

#include <array>

namespace {

struct ServerEntry {
  ConvertTypeCode code;
  ServerConvertType type;
};

constexpr std::array<ServerEntry, 15> kServerTypes = {{
    {kConvertWordToPdf, 0},
    {kConvertExcelToPdf, 1},
    {kConvertPptToPdf, 2},
    {kConvertJpgToPdf, 3},
    {kConvertPdfToJpg, 4},
    {kConvertPdfToPpt, 5},
    {kConvertPdfToWord, 6},
    {kConvertPdfMerge, 7},
    {kConvertCajToWord, 8},
    {kConvertPdfToHtml, 9},
    {kConvertPdfToExcel, 10},
    {kConvertPdfEncrypt, 11},
    {kConvertPdfDecrypt, 12},
    {kConvertPdfSplit, 13},
    {kConvertJpgToWord, 14},
}};

struct RecordEntry {
  ConvertTypeCode code;
  RecordConvertType type;
};

// Numbered apart from the server's table: PDF to Word is 1 here and 6 there. A code missing here,
// such as a PDF tool's, ends as -1.
constexpr std::array<RecordEntry, 11> kRecordTypes = {{
    {kConvertPdfToWord, 1},
    {kConvertPdfToExcel, 2},
    {kConvertPdfToPpt, 3},
    {kConvertPdfToJpg, 4},
    {kConvertJpgToPdf, 5},
    {kConvertPdfToHtml, 6},
    {kConvertWordToPdf, 7},
    {kConvertExcelToPdf, 8},
    {kConvertPptToPdf, 9},
    {kConvertCajToWord, 10},
    {kConvertJpgToWord, 15},
}};

// Indexed by server type; the PDF tools (7, 11, 12, 13) have no conversion path.
constexpr std::array<const char*, 15> kConvertPaths = {
    "/convert/word/to/pdf",
    "/convert/excel/to/pdf",
    "/convert/ppt/to/pdf",
    "/convert/jpg/to/pdf",
    "/convert/pdf/to/jpg",
    "/convert/pdf/to/ppt",
    "/convert/pdf/to/word",
    nullptr,
    "/convert/caj/to/word",
    "/convert/pdf/to/html",
    "/convert/pdf/to/excel",
    nullptr,
    nullptr,
    nullptr,
    "/convert/jpg/to/word",
};

}  // namespace

ServerConvertType GetServerConvertType(ConvertTypeCode code) {
  for (const auto& entry : kServerTypes) {
    if (entry.code == code) return entry.type;
  }
  return -1;
}

RecordConvertType GetRecordConvertType(ConvertTypeCode code) {
  for (const auto& entry : kRecordTypes) {
    if (entry.code == code) return entry.type;
  }
  return -1;
}

std::string GetConvertUrl(const std::string& host, ServerConvertType type) {
  // Stops the -1 of a failed lookup, and numbers past the table, before they become an index.
  if (type < 0 || static_cast<size_t>(type) >= kConvertPaths.size()) return host;
  const char* path = kConvertPaths[static_cast<size_t>(type)];
  // Type 6 appends "/convert/pdf/to/word" to the host as it stands, adding no slash; a null path
  // must not reach the string addition.
  return path ? host + path : host;
}

bool IsPdfToolCode(ConvertTypeCode code) {
  return code == kConvertPdfSplit || code == kConvertPdfMerge || code == kConvertPdfEncrypt ||
         code == kConvertPdfDecrypt;
}
