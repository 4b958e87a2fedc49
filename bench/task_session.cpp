// A long session: many files added, converted and removed, as a user works through a day.
// Prints the live tasks and the resident memory after the first tenth and at the end, so a
// task or a library loan that is never freed shows as growth.
//
//   bench_task_session [files]      10,000 files unless told (half decrypted by the local
//                                   library, half added and removed from an online list)
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/convert_task.h"
#include "engine/convert_task_delegate.h"
#include "engine/convert_task_list.h"
#include "engine/convert_task_manager.h"
#include "localconvert/pdf_samples.h"
#include "platform/text_codec.h"

namespace {

namespace fs = std::filesystem;

// Counts the outcomes of the local tasks.
class CountingDelegate : public CKMConvertTaskDelegate {
 public:
  void OnTaskProgress(CKMConvertTask*, float) override {}
  void OnTaskOutputs(CKMConvertTask*, std::shared_ptr<std::vector<std::wstring>>) override {
    Count();
  }
  void OnTaskOutput(CKMConvertTask*, const std::wstring&) override { Count(); }
  void OnTaskError(CKMConvertTask*, const std::wstring&) override {
    failed_ = true;
    Count();
  }
  void OnTaskKnotty(CKMConvertTask*) override { Count(); }
  void OnTaskUnconvertible(CKMConvertTask*) override { Count(); }
  std::wstring GetOutputFolder(CKMConvertTask*) override { return L""; }

  bool WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= count; });
  }
  bool failed() const { return failed_; }

 private:
  void Count() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t count_ = 0;
  bool failed_ = false;
};

long ResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

void Report(const char* when, size_t files) {
  std::printf("%-6s %6zu files: %zu live tasks, %ld KiB resident\n", when, files,
              CKMConvertTask::GetLiveCount(), ResidentKib());
}

}  // namespace

int main(int argc, char** argv) {
  const size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  char pattern[] = "/tmp/kelm-session-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  const fs::path plain = dir / "plain.pdf";
  const fs::path locked = dir / "locked.pdf";
  if (!pdfsamples::MakeTextPdf(plain.string(), 1, 1) ||
      !pdfsamples::EncryptPdf(plain.string(), locked.string(), "pw", "owner", true, true)) {
    return 1;
  }
  GetConvertTaskManager()->Init();
  CConvertTaskList online(kConvertWordToPdf);
  CConvertTaskList local(kConvertPdfDecrypt);
  CountingDelegate delegate;
  const std::wstring password = L"pw";
  const std::wstring source = os::Utf8ToWide(locked.string());
  const std::wstring output = os::Utf8ToWide((dir / "open.pdf").string());
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < files; ++i) {
    if (i % 2 == 0) {
      const ConvertTaskPtr task = local.GetOrCreateTask(source);
      task->SetDelegate(&delegate);
      task->Start(output, &password);
      if (!delegate.WaitFor(i / 2 + 1) || delegate.failed()) return 1;
      local.RemoveTask(task);
    } else {
      online.RemoveTask(online.GetOrCreateTask(L"/docs/" + std::to_wstring(i) + L".docx"));
    }
    if (i + 1 == files / 10) Report("after", i + 1);
  }
  Report("end", files);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.1f s for %zu files\n", seconds, files);
  fs::remove_all(dir);
  return 0;
}
