/*
 * Lends out opened documents by removing them: Take moves a match out of the deque, and the caller
 * hands it back with Put to have it kept again. One mutex guards the deque, which stays ordered by
 * the time of Put, so expiry and eviction both work from the back.
 */
#include "components/pdfcore/document_cache.h"

#include <qpdf/QPDF.hh>

namespace pdfcore {

DocumentCache& DocumentCache::Instance() {
  // Never destroyed: documents still kept at exit would be freed after libqpdf's own globals.
  static DocumentCache* const cache = std::make_unique<DocumentCache>().release();
  return *cache;
}

// The caller must hold mutex_. No timer runs: idle documents go only when Take or Put is next
// called.
void DocumentCache::DropIdleLocked() {
  const auto now = std::chrono::steady_clock::now();
  while (!entries_.empty() && now - entries_.back().last_use > kIdleLimit) entries_.pop_back();
}

std::unique_ptr<OpenedDocument> DocumentCache::Take(const std::wstring& path,
                                                    const std::wstring& password,
                                                    const FileIdentity& identity) {
  std::unique_ptr<OpenedDocument> found;
  {
    std::lock_guard lock(mutex_);
    DropIdleLocked();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->doc->path == path && it->doc->password == password) {
        found = std::move(it->doc);
        entries_.erase(it);
        break;
      }
    }
  }
  // A stale document is freed outside the lock.
  if (found && !(found->identity == identity)) found.reset();
  return found;
}

void DocumentCache::Put(std::unique_ptr<OpenedDocument> doc) {
  if (!doc) return;
  // Declared before the lock, so it is destroyed after the mutex is released and evicted documents
  // do not hold up other callers.
  std::deque<Entry> dropped;
  {
    std::lock_guard lock(mutex_);
    DropIdleLocked();
    entries_.push_front(Entry{std::move(doc), std::chrono::steady_clock::now()});
    while (entries_.size() > kCapacity) {
      dropped.push_back(std::move(entries_.back()));
      entries_.pop_back();
    }
  }
}

void DocumentCache::Clear() {
  std::deque<Entry> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(entries_);
}

}  // namespace pdfcore
