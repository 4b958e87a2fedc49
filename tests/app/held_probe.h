// For the tests of PDFs that are not ready yet: a conversion the server still runs for the
// member (it comes back into the PDF-to-Word list at sign-in), and a PDF probe that waits
// until the test lets it go.
#pragma once

#include <condition_variable>
#include <mutex>

#include "engine/convert_type.h"
#include "engine/pdf_probe.h"
#include "fakes/fake_conversion_server.h"

namespace apptest {

// restored.pdf, PDF to Word, still converting at the server.
inline fakes::FakeConversionServer::Record StillConvertingPdfRecord() {
  return fakes::FakeConversionServer::Record::StillConverting(
      "77", "restored.pdf", GetRecordConvertType(kConvertPdfToWord), 10);
}

// While it lives, every PDF probe waits for Release() and then answers `open_result` (0
// opened) with one page. Gives the library's own probe back when it goes.
class HeldPdfProbe {
 public:
  explicit HeldPdfProbe(int open_result) {
    SetPdfProbeExports({[this, open_result](const wchar_t*, const wchar_t*) {
                          std::unique_lock<std::mutex> lock(mutex_);
                          cv_.wait(lock, [this] { return released_; });
                          return open_result;
                        },
                        [](const wchar_t*, const wchar_t*) { return 1; }});
  }
  ~HeldPdfProbe() {
    Release();
    SetPdfProbeExports({});
  }
  HeldPdfProbe(const HeldPdfProbe&) = delete;
  HeldPdfProbe& operator=(const HeldPdfProbe&) = delete;

  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

}  // namespace apptest
