// Documents kept open between combine calls. A split sends one request per piece, each
// naming the same source; reopening a large source for every piece would parse it again and
// again. A document is handed out to one caller at a time and reused only while its file is
// unchanged and it is asked for with the same password.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "components/pdfcore/pdf_document.h"

namespace pdfcore {

class DocumentCache {
 public:
  static constexpr size_t kCapacity = 2;
  static constexpr std::chrono::seconds kIdleLimit{30};

  static DocumentCache& Instance();

  // Takes the kept document of (path, password) out of the cache when its file still has
  // `identity`; null otherwise.
  std::unique_ptr<OpenedDocument> Take(const std::wstring& path, const std::wstring& password,
                                       const FileIdentity& identity);
  // Keeps `doc` for a later caller; the oldest documents go beyond the capacity.
  void Put(std::unique_ptr<OpenedDocument> doc);
  void Clear();

 private:
  struct Entry {
    std::unique_ptr<OpenedDocument> doc;
    std::chrono::steady_clock::time_point last_use;
  };
  void DropIdleLocked();

  std::mutex mutex_;
  std::deque<Entry> entries_;  // newest first
};

}  // namespace pdfcore
