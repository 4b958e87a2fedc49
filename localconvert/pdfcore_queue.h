// One queue of PDF tool requests with its own worker thread: requests of one kind run one at
// a time in arrival order, each with a start and an end event.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/lock.h"
#include "core/thread.h"
#include "localconvert/travinex.h"
#include "localconvert/travinex_events.h"
#include "platform/event.h"

namespace travinex {

enum PdfcoreRequestType : std::int32_t {
  kRequestDecrypt = 3,
  kRequestEncrypt = 4,
  kRequestCombine = 5,  // combine and split alike
};

// The caller's encryption options with both texts copied.
struct EncryptionOptions {
  std::string user_password;
  std::string owner_password;
  unsigned char reserved_1 = 0;
  unsigned char reserved_2 = 0;
  std::int32_t print_permission = 0;
  std::int32_t modify_permission = 0;
  unsigned char reserved_3 = 0;
};

struct PdfcoreRequest {
  std::wstring source;
  std::wstring target;
  std::wstring password;
  std::wstring page_list;
  EncryptionOptions options;  // encrypt requests only
  std::int32_t type = 0;
  double value = 0;  // stored, never read
  void* user = nullptr;
};

class CPdfcoreQueue final : public utils::ThreadDelegate {
 public:
  // Performs one request and returns the result of its end event; the default runs pdfcore.
  using Performer = std::function<PDFConvertErrorCode(const PdfcoreRequest&)>;

  // Starts the worker. `sink` receives every event, under the event lock.
  explicit CPdfcoreQueue(EventSink sink, Performer performer = nullptr);
  ~CPdfcoreQueue() override;
  CPdfcoreQueue(const CPdfcoreQueue&) = delete;
  CPdfcoreQueue& operator=(const CPdfcoreQueue&) = delete;

  // True when queued. Refused, without an event: a request of the same user pointer waits
  // or runs (or ends, when the request is made from inside its end event), or the queue is
  // stopping. A decrypt or encrypt request whose source is missing or not a regular file is
  // queued and ends with PDF_CONVERT_FILE_NOT_FOUND.
  bool AddRequest(std::int32_t type, const _PDF_ENCRYPTED_DATA_INFO__* options, void* user,
                  const wchar_t* source, const wchar_t* password, const wchar_t* target,
                  const wchar_t* page_list, double value);
  void Wake();

  // Drops what waits and lets the worker end after the request it performs (whose end event
  // still arrives); does not wait.
  void Close();
  // Close, then wait for the worker to end (not when called on the worker itself).
  void Stop();

  // Requests waiting or running.
  size_t PendingCount();

  // The request's pdfcore call, as the default performer makes it.
  static PDFConvertErrorCode RunPdfcore(const PdfcoreRequest& request);

 private:
  void Run(utils::Thread* thread) override;
  void Perform(const PdfcoreRequest& request);

  const Performer performer_;
  utils::CriticalSection lock_;
  std::deque<std::unique_ptr<PdfcoreRequest>> waiting_;
  // The request being performed; it still counts for the duplicate test until its end event
  // has returned, though only for requests made on the worker, inside that event, once the
  // end event is on its way (`ending_`).
  std::unique_ptr<PdfcoreRequest> current_;
  bool ending_ = false;        // under the lock
  std::thread::id worker_id_;  // under the lock
  os::Event wake_{false, false};
  std::atomic<bool> running_{true};
  std::atomic<EventSink> sink_;
  utils::Thread worker_;
};

}  // namespace travinex
