/*
 * Takes copies of PDF tool requests and performs them one after another on a worker thread,
 * telling the sink when each starts and ends. AddRequest appends to the waiting list and wakes the
 * worker; Run moves the front request to current_, and Perform sends the start event, calls the
 * performer and sends its result with the end event. The list, the current request and the ending
 * flag share one lock, which is held neither during the performer nor during an event, so requests
 * can be added meanwhile.
 */
#include "localconvert/pdfcore_queue.h"

#include <sys/stat.h>

#include <thread>

#include "components/pdfcore/pdfcore.h"
#include "platform/text_codec.h"

namespace travinex {
namespace {

// Null becomes an empty text. The copy lets the caller free its buffer as soon as AddRequest
// returns, long before the worker reads it.
std::wstring Copy(const wchar_t* text) {
  return text != nullptr ? std::wstring(text) : std::wstring();
}
std::string Copy(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// stat follows links, so a link to a regular file passes while a folder does not.
bool IsExistingFile(const std::wstring& path) {
  struct stat info {};
  return !path.empty() && stat(os::WideToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct EventPair {
  std::int32_t start;
  std::int32_t end;
};

// For an unknown type the pair stays untouched, and Perform drops the request without any event.
bool EventsOf(std::int32_t type, EventPair* events) {
  switch (type) {
    case kRequestDecrypt:
      *events = {TRAVINEX_EVENT_DECRYPT_START, TRAVINEX_EVENT_DECRYPT_END};
      return true;
    case kRequestEncrypt:
      *events = {TRAVINEX_EVENT_ENCRYPT_START, TRAVINEX_EVENT_ENCRYPT_END};
      return true;
    case kRequestCombine:
      *events = {TRAVINEX_EVENT_COMBINE_START, TRAVINEX_EVENT_COMBINE_END};
      return true;
    default:
      return false;
  }
}

}  // namespace

CPdfcoreQueue::CPdfcoreQueue(EventSink sink, Performer performer)
    : performer_(performer ? std::move(performer) : Performer(&CPdfcoreQueue::RunPdfcore)),
      sink_(sink),
      worker_(this, this) {
  // Started in the body, once every member is built, because Run uses them at once.
  worker_.Start();
}

CPdfcoreQueue::~CPdfcoreQueue() { Stop(); }

bool CPdfcoreQueue::AddRequest(std::int32_t type, const _PDF_ENCRYPTED_DATA_INFO__* options,
                               void* user, const wchar_t* source, const wchar_t* password,
                               const wchar_t* target, const wchar_t* page_list, double value) {
  // Built before the lock is taken, so copying long texts does not hold up the worker.
  auto request = std::make_unique<PdfcoreRequest>();
  request->type = type;
  request->user = user;
  request->source = Copy(source);
  request->password = Copy(password);
  request->target = Copy(target);
  request->page_list = Copy(page_list);
  request->value = value;
  // Without options an encrypt request keeps the defaults, empty passwords and zeros; other types
  // ignore what was passed.
  if (type == kRequestEncrypt && options != nullptr) {
    request->options = EncryptionOptions{
        Copy(options->user_password), Copy(options->owner_password), options->reserved_1,
        options->reserved_2,          options->print_permission,     options->modify_permission,
        options->reserved_3};
  }
  {
    // The duplicate test and the append are one step, so two adds of one user pointer on two
    // threads cannot both pass.
    utils::AutoLock lock(lock_);
    // Close clears the flag and empties the list under this same lock, so no request can slip in
    // after the drop.
    if (!running_) return false;
    // The ended request is let go once its end event returns; until then a request of its
    // user from inside that event is refused, but one from another thread (a restart the
    // host queued) waits for its turn like any other.
    const bool let_go = ending_ && std::this_thread::get_id() != worker_id_;
    if (current_ && current_->user == user && !let_go) return false;
    // The user pointer alone identifies a request, whatever its type; two requests with a null
    // user collide as well.
    for (const auto& waiting : waiting_) {
      if (waiting->user == user) return false;
    }
    waiting_.push_back(std::move(request));
  }
  wake_.Set();
  return true;
}

void CPdfcoreQueue::Wake() { wake_.Set(); }

void CPdfcoreQueue::Close() {
  // Declared outside the block, so the dropped requests are freed after the lock is released. They
  // get no events.
  std::deque<std::unique_ptr<PdfcoreRequest>> dropped;
  {
    utils::AutoLock lock(lock_);
    dropped.swap(waiting_);
    running_ = false;
  }
  wake_.Set();
}

void CPdfcoreQueue::Stop() {
  Close();
  worker_.Stop();
  // Cleared only after the wait, so a stop from another thread still lets the last end event
  // through.
  sink_ = nullptr;
}

size_t CPdfcoreQueue::PendingCount() {
  utils::AutoLock lock(lock_);
  return waiting_.size() + (current_ ? 1 : 0);
}

void CPdfcoreQueue::Run(utils::Thread* /*thread*/) {
  {
    utils::AutoLock lock(lock_);
    // Stored under the lock because AddRequest compares it on other threads.
    worker_id_ = std::this_thread::get_id();
  }
  while (running_) {
    PdfcoreRequest* request = nullptr;
    {
      utils::AutoLock lock(lock_);
      if (!waiting_.empty()) {
        current_ = std::move(waiting_.front());
        waiting_.pop_front();
        request = current_.get();
      }
    }
    if (request == nullptr) {
      // Waits outside the lock, which AddRequest needs to append. Close also sets the event, so an
      // idle worker wakes and sees that it should end.
      wake_.Wait(INFINITE);
      continue;
    }
    Perform(*request);
    // Declared before the lock, so it is destroyed after it and the request is freed unlocked.
    std::unique_ptr<PdfcoreRequest> done;
    utils::AutoLock lock(lock_);
    done = std::move(current_);
    // Reset together with current_, so the next request does not start out as ending.
    ending_ = false;
  }
}

void CPdfcoreQueue::Perform(const PdfcoreRequest& request) {
  EventPair events{};
  if (!EventsOf(request.type, &events)) return;
  SendEvent(sink_.load(), events.start, PDF_CONVERT_PENDING, EmptyText(), request.user);
  // Tested here rather than when queued, so the host always hears how its request ended.
  // A FIFO or a device would block the PDF library's open without end.
  const bool has_source = request.type == kRequestCombine || IsExistingFile(request.source);
  // A combine request is let through because it names its input in page_list, not in source. A
  // missing source never reaches the performer.
  const PDFConvertErrorCode result = has_source ? performer_(request) : PDF_CONVERT_FILE_NOT_FOUND;
  {
    utils::AutoLock lock(lock_);
    ending_ = true;
  }
  SendEvent(sink_.load(), events.end, result, EmptyText(), request.user);
}

PDFConvertErrorCode CPdfcoreQueue::RunPdfcore(const PdfcoreRequest& request) {
  // Stays the result for a type without a case below.
  pdfcore_error_code_e rc = PDFCORE_ERR_INVALID_ARGUMENT;
  switch (request.type) {
    case kRequestDecrypt:
      rc = PDFCORE_OnDecrypt(request.source.c_str(), request.password.c_str(),
                             request.target.c_str());
      break;
    case kRequestEncrypt: {
      const EncryptionOptions& o = request.options;
      // Borrows the request's own strings, which outlive the call.
      const _ENCRYPTED_DATA_INFO__ info{
          o.user_password.c_str(), o.owner_password.c_str(), o.reserved_1, o.reserved_2,
          o.print_permission,      o.modify_permission,      o.reserved_3};
      rc = PDFCORE_OnEncrypt_Permission(request.source.c_str(), request.password.c_str(), info,
                                        request.target.c_str());
      break;
    }
    case kRequestCombine:
      rc = PDFCORE_OnCombin(request.page_list.c_str(), request.target.c_str());
      break;
    default:
      break;
  }
  // Passed on by number, so the values of both enums have to agree.
  return static_cast<PDFConvertErrorCode>(rc);
}

}  // namespace travinex
