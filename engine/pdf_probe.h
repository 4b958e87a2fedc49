// What the local conversion library can tell about a PDF before it is converted: whether it
// opens, whether it needs a password, and its page count.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct PdfProbeInfo {
  bool probed = false;
  bool opened = false;  // with or without password
  int32_t needs_password = 0;
  int32_t page_count = 0;
  std::wstring password;
};

// The two library exports the probe uses. Results follow the library: 0 opened, 4 needs a
// password, anything else failed.
struct PdfProbeExports {
  std::function<int(const wchar_t* path, const wchar_t* password)> open_file;
  std::function<int(const wchar_t* path, const wchar_t* password)> get_pages;
};

// Replaces the exports the probe calls (tests stand in for the library this way); an empty
// table restores the library's own.
void SetPdfProbeExports(PdfProbeExports exports);

inline constexpr int kPdfOpenOk = 0;
inline constexpr int kPdfOpenNeedsPassword = 4;

// Fills `info` from the file without a password; `probed` is set in every case.
void ProbePdfInfo(const std::wstring& path, PdfProbeInfo& info);
// The page count with this password; -1 when the file does not open with it.
int32_t GetPdfPageCount(const std::wstring& path, const std::wstring& password);
