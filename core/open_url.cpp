#include "core/open_url.h"

#include <cwctype>

#include "core/text_util.h"
#include "platform/process.h"

namespace utils {

const wchar_t OpenUrl::kWorkerTag[] = L"worker";

OpenUrl::OpenUrl() : worker_(this, kWorkerTag) {}

OpenUrl::~OpenUrl() {
  {
    AutoLock lock(lock_);
    urls_.clear();
  }
  worker_.Stop();
}

OpenUrl& OpenUrl::GetInstance() {
  static OpenUrl instance;
  return instance;
}

bool OpenUrl::IsWebAddress(const std::wstring& url) {
  std::wstring head = url.substr(0, 8);
  for (auto& c : head) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return (head.rfind(L"http://", 0) == 0 && url.size() > 7) ||
         (head.rfind(L"https://", 0) == 0 && url.size() > 8);
}

void OpenUrl::Request(const std::wstring& url) {
  // Only web addresses: a file path or another scheme could start any program.
  if (!IsWebAddress(url)) return;
  bool start = false;
  {
    AutoLock lock(lock_);
    urls_.push_back(url);
    if (!running_) running_ = start = true;
  }
  if (!start) return;  // the running worker takes it before it ends
  // A worker that has just decided to end may still be on its way out; let it finish so
  // the new one really starts.
  worker_.Stop();
  worker_.Start();
}

void OpenUrl::Run(Thread* /*thread*/) {
  for (;;) {
    std::wstring url;
    {
      AutoLock lock(lock_);
      if (urls_.empty()) {
        running_ = false;
        return;
      }
      url = std::move(urls_.front());
      urls_.pop_front();
    }
    // Nobody is told whether it worked.
    os::OpenWithDefaultHandler(WideToUtf8(url));
  }
}

}  // namespace utils
