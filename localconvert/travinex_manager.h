// The library's process-wide manager: the PDF-to-Word job list and the four PDF tool queues,
// created on first use and destroyed by Travinex_CleanUp.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "localconvert/pdfcore_queue.h"
#include "localconvert/travinex.h"
#include "localconvert/travinex_events.h"

// The PDF-to-Word job list. It is defined, made and destroyed by the PDF-to-Word side of the
// library (beside its two exports), so the manager only holds it.
class LocalConvertAction;

namespace travinex {

struct LocalConvertActionDeleter {
  void operator()(LocalConvertAction* list) const;  // defined by the PDF-to-Word side
};
using LocalConvertActionPtr = std::unique_ptr<LocalConvertAction, LocalConvertActionDeleter>;

// Defined by the PDF-to-Word side: the job list with `sink` as its event sink; null while
// that side has none.
LocalConvertActionPtr CreateLocalConvertAction(EventSink sink);

enum class QueueKind : std::uint8_t { kCombine = 0, kSplit = 1, kDecrypt = 2, kEncrypt = 3 };

class CTravinexManager {
 public:
  CTravinexManager();
  ~CTravinexManager();
  CTravinexManager(const CTravinexManager&) = delete;
  CTravinexManager& operator=(const CTravinexManager&) = delete;

  LocalConvertAction* job_list() const { return job_list_.get(); }

  // The body of Travinex_AddConvertPDFToWord (defined by the PDF-to-Word side).
  void AddConvertPDFToWord(const wchar_t* source, const wchar_t* password, const wchar_t* target,
                           LOCAL_CONVERT_TYPE kind, int pages, int first_page, int last_page,
                           double unused, void* user);

  // The forwarders of the four tool exports: the queue of `kind` (made on first use), the
  // request, and one more wake. False when refused; the host is not told.
  bool AddToolRequest(QueueKind kind, std::int32_t type, const _PDF_ENCRYPTED_DATA_INFO__* options,
                      void* user, const wchar_t* source, const wchar_t* password,
                      const wchar_t* target, const wchar_t* page_list, double value);

  // Refuses new work, then destroys the job list and stops the combine, split, decrypt and
  // encrypt queues in this order: waiting requests are dropped, running ones complete.
  void Shutdown();

  // The queue of `kind` when it exists (tests and diagnostics).
  CPdfcoreQueue* FindQueue(QueueKind kind);

 private:
  CPdfcoreQueue* ObtainQueue(QueueKind kind);

  LocalConvertActionPtr job_list_;
  // Created under the library lock; once made, a queue is found without it, so adding a
  // request never waits for a host callback that runs on another thread.
  std::array<std::unique_ptr<CPdfcoreQueue>, 4> queues_;
  std::array<std::atomic<CPdfcoreQueue*>, 4> queue_ptrs_{};
  std::atomic<bool> closing_{false};
};

// The manager, created on the first call (under the library lock).
CTravinexManager* GetSDKInstance();
// Whether a manager exists now.
bool HasSDKInstance();
// The body of Travinex_CleanUp: obtains the manager (creating one when there is none), shuts
// it down, destroys it and clears the singleton. Must not run on a queue worker.
void DestroySDKInstance();

}  // namespace travinex
