/*
 * Asks a pair of replaceable functions whether a PDF opens and how many pages it has. Each query
 * works on its own copy of the pair, taken under a mutex, so the calls themselves run unlocked and
 * a replacement affects later queries only.
 */
#include "engine/pdf_probe.h"

#include <mutex>

#include "localconvert/travinex.h"

namespace {

PdfProbeExports LibraryExports() {
  PdfProbeExports exports;
  exports.open_file = [](const wchar_t* path, const wchar_t* password) {
    return static_cast<int>(Travinex_OpenFile(path, password));
  };
  exports.get_pages = [](const wchar_t* path, const wchar_t* password) {
    return static_cast<int>(Travinex_GetPagesNums(path, password));
  };
  return exports;
}

std::mutex& ExportsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Gives out a reference to shared state, so callers hold ExportsMutex while they use it.
PdfProbeExports& CurrentExports() {
  static PdfProbeExports exports = LibraryExports();
  return exports;
}

PdfProbeExports GetExports() {
  std::lock_guard<std::mutex> lock(ExportsMutex());
  return CurrentExports();
}

}  // namespace

void SetPdfProbeExports(PdfProbeExports exports) {
  std::lock_guard<std::mutex> lock(ExportsMutex());
  // A pair lacking either function brings back the library's two, so the halves are never mixed.
  if (!exports.open_file || !exports.get_pages) exports = LibraryExports();
  CurrentExports() = std::move(exports);
}

void ProbePdfInfo(const std::wstring& path, PdfProbeInfo& info) {
  const PdfProbeExports exports = GetExports();
  info.probed = true;
  if (!exports.open_file || !exports.get_pages) return;
  const int result = exports.open_file(path.c_str(), L"");
  // Tried with an empty password: a protected file counts as opened, but its page_count stays
  // untouched.
  if (result == kPdfOpenNeedsPassword) {
    info.opened = true;
    info.needs_password = 1;
  } else if (result == kPdfOpenOk) {
    info.opened = true;
    info.page_count = exports.get_pages(path.c_str(), L"");
  }
}

int32_t GetPdfPageCount(const std::wstring& path, const std::wstring& password) {
  const PdfProbeExports exports = GetExports();
  if (!exports.open_file || !exports.get_pages) return -1;
  // Pages are counted only after the same password has opened the file; otherwise the answer is
  // -1.
  if (exports.open_file(path.c_str(), password.c_str()) != kPdfOpenOk) return -1;
  return exports.get_pages(path.c_str(), password.c_str());
}
