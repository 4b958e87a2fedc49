#include "engine/local_convert.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/file_util.h"
#include "core/path_util.h"
#include "core/process_runner.h"
#include "core/text_util.h"
#include "engine/convert_task.h"
#include "localconvert/local_convert_callback.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace {

struct HelperSettings {
  std::mutex mutex;
  std::wstring program;
  DWORD wait_ms = 0;  // 0: the settings file's helper timeout
};

HelperSettings& Helper() {
  static HelperSettings settings;
  return settings;
}

std::wstring HelperProgram() {
  std::lock_guard lock(Helper().mutex);
  if (!Helper().program.empty()) return Helper().program;
  std::wstring program = os::ProgramDir();
  AppendBackslash(program);
  return program + L"Kelmpdftools";
}

DWORD HelperWaitMs() {
  std::lock_guard lock(Helper().mutex);
  return Helper().wait_ms != 0 ? Helper().wait_ms : PdfHelperTimeoutMs();
}

// How deep the calling thread is in the library's event callback.
thread_local int t_event_depth = 0;

// The receivers whose user pointers the library holds.
class LibraryLoans {
 public:
  void* Lend(const std::shared_ptr<ILocallConvertCallback>& receiver, LibraryLoan loan) {
    void* user = receiver.get();
    std::lock_guard lock(mutex_);
    Loan& entry = loans_[user];
    entry.receiver = receiver;
    if (loan == LibraryLoan::kUntilEnd) {
      ++entry.until_end;
    } else {
      entry.until_removed = true;
    }
    return user;
  }

  std::shared_ptr<ILocallConvertCallback> Find(void* user) {
    std::lock_guard lock(mutex_);
    auto it = loans_.find(user);
    return it == loans_.end() ? nullptr : it->second.receiver;
  }

  // One request of `user` ended; its receiver is let go with its last loan.
  std::shared_ptr<ILocallConvertCallback> EndOne(void* user) {
    std::lock_guard lock(mutex_);
    auto it = loans_.find(user);
    if (it == loans_.end() || it->second.until_end == 0) return nullptr;
    if (--it->second.until_end > 0 || it->second.until_removed) return nullptr;
    return Take(it);
  }

  std::shared_ptr<ILocallConvertCallback> EndAll(void* user) {
    std::lock_guard lock(mutex_);
    auto it = loans_.find(user);
    return it == loans_.end() ? nullptr : Take(it);
  }

  std::map<void*, std::shared_ptr<ILocallConvertCallback>> TakeEveryone() {
    std::map<void*, std::shared_ptr<ILocallConvertCallback>> taken;
    std::lock_guard lock(mutex_);
    for (auto& [user, loan] : loans_) taken[user] = std::move(loan.receiver);
    loans_.clear();
    return taken;
  }

 private:
  struct Loan {
    std::shared_ptr<ILocallConvertCallback> receiver;
    int until_end = 0;
    bool until_removed = false;
  };

  // The receiver goes to the caller, which lets it go outside the lock: its end may be a
  // task's destruction.
  std::shared_ptr<ILocallConvertCallback> Take(std::map<void*, Loan>::iterator it) {
    std::shared_ptr<ILocallConvertCallback> receiver = std::move(it->second.receiver);
    loans_.erase(it);
    return receiver;
  }

  std::mutex mutex_;
  std::map<void*, Loan> loans_;
};

LibraryLoans& Loans() {
  static LibraryLoans loans;
  return loans;
}

std::wstring TempCopyRoot() {
  const std::wstring temp = GetTempDirectory();
  return temp.empty() ? temp : temp + L"kelmoriatmp/";
}

}  // namespace

void SetPdfHelper(const std::wstring& program, DWORD wait_ms) {
  std::lock_guard lock(Helper().mutex);
  Helper().program = program;
  Helper().wait_ms = wait_ms;
}

void InitLocalConvert() { Travinex_Init(&OnLocalConvertEvent, &RemovePdfPasswordCallback); }

void CleanUpLocalConvert() {
  Travinex_CleanUp();
  // The library holds no request any more; the receivers go outside the table's lock.
  const auto released = Loans().TakeEveryone();
}

void* LendToLibrary(const std::shared_ptr<ILocallConvertCallback>& receiver, LibraryLoan loan) {
  if (!receiver) return nullptr;
  return Loans().Lend(receiver, loan);
}

void EndLibraryLoans(void* user) { const auto released = Loans().EndAll(user); }

void OnLocalConvertEvent(int32_t event, PDFConvertErrorCode code, void* data, void* user) {
  // The pointer is only a key: a receiver is reached only while it is on loan.
  const std::shared_ptr<ILocallConvertCallback> receiver = Loans().Find(user);
  if (!receiver) return;
  const wchar_t* text =
      event == TRAVINEX_EVENT_P2W_PROGRESS ? static_cast<const wchar_t*>(data) : nullptr;
  ++t_event_depth;
  receiver->OnConvertEvent(event, code, text);
  --t_event_depth;
  if (code != PDF_CONVERT_PENDING) {
    const std::shared_ptr<ILocallConvertCallback> released = Loans().EndOne(user);
  }
}

bool InLocalConvertEvent() { return t_event_depth > 0; }

void RemovePdfPasswordCallback(const wchar_t* source, const wchar_t* password,
                               const wchar_t* target) {
  if (source == nullptr || target == nullptr) return;
  RunPdfHelper(source, password ? password : L"", target);
}

PdfHelperOutcome RunPdfHelper(const std::wstring& source, const std::wstring& password,
                              const std::wstring& target) {
  // The password goes on the helper's standard input: a command line is readable by every
  // local user. Paths go as separate arguments, so no quoting can change what they say.
  const std::vector<std::string> args = {"-type", "remove",           "-f",     WideToUtf8(source),
                                         "-t",    WideToUtf8(target), "-pstdin"};
  std::unique_ptr<os::Process> process =
      os::Process::SpawnWithInput(WideToUtf8(HelperProgram()), args, WideToUtf8(password));
  if (!process) return PdfHelperOutcome::kNotStarted;
  if (process->Wait(HelperWaitMs()) == WAIT_OBJECT_0) return PdfHelperOutcome::kEnded;
  process->Kill();
  DeleteFilePath(target);
  return PdfHelperOutcome::kTimedOut;
}

std::wstring DecryptToTempCopy(const CKMConvertTask& task, const std::wstring& password,
                               PdfHelperOutcome* outcome) {
  if (outcome) *outcome = PdfHelperOutcome::kNotStarted;
  const std::wstring root = TempCopyRoot();
  if (root.empty() || !MakeDirectories(root)) return {};
  // A folder per copy: two tasks on files of the same name never share a copy, and no copy
  // left from an earlier run passes for a fresh one.
  std::string folder = WideToUtf8(root) + "XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return {};
  const std::wstring copy = Utf8ToWide(folder) + L"/" + task.GetFileName();
  const PdfHelperOutcome ran = RunPdfHelper(task.GetFilePath(), password, copy);
  if (outcome) *outcome = ran;
  // A helper that was ended may have left its half-written temporary file in the folder.
  if (ran == PdfHelperOutcome::kTimedOut) DeleteTempCopy(copy);
  return copy;
}

void DeleteTempCopy(const std::wstring& copy) {
  if (copy.empty()) return;
  std::wstring folder = GetDirectory(copy);
  if (!folder.empty()) folder.pop_back();  // the separator
  // Only what DecryptToTempCopy made: a folder of its own right under the copy root. The
  // whole folder goes, with whatever temporary file an ended helper left in it.
  const std::wstring root = TempCopyRoot();
  if (root.empty() || folder.size() <= root.size() || folder.rfind(root, 0) != 0) return;
  if (folder.find(L'/', root.size()) != std::wstring::npos || folder.ends_with(L"/..")) return;
  std::error_code ignored;
  std::filesystem::remove_all(WideToUtf8(folder), ignored);
}
