/*
 * Starts programs and opens paths, either directly on the caller's thread or through a one-shot
 * thread per request. The asynchronous calls pack their texts into a heap pair, attach it to a new
 * thread object and let the shared delegate pick the job by the thread's tag. Ownership of pair
 * and thread object passes to the job once the thread has started, so no caller keeps a handle or
 * learns the result.
 */
#include "core/process_runner.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/app_config.h"
#include "core/text_util.h"
#include "platform/process.h"

namespace {

using ArgumentPair = std::pair<std::wstring, std::wstring>;

void StartJob(const wchar_t* tag, ArgumentPair pair) {
  auto thread = std::make_unique<utils::Thread>(&CRunExeWithThreand::Instance(), tag);
  auto args = std::make_unique<ArgumentPair>(std::move(pair));
  thread->set_user_data(args.get());
  // A quick job may already have freed both objects when Start returns, so after success the code
  // only releases its pointers and no longer touches what they point to.
  if (!thread->Start()) return;  // both freed here; nothing ran
  // From here on the job owns both and frees them when it is done.
  (void)args.release();
  (void)thread.release();
}

}  // namespace

const wchar_t CRunExeWithThreand::kRunTag[] = L"run";
const wchar_t CRunExeWithThreand::kOpenTag[] = L"open";

DWORD RunProcess(const std::wstring& program, const std::wstring& arguments, DWORD wait_ms,
                 BOOL /*show*/, void* /*token*/, DWORD /*creation_flags*/) {
  auto process =
      os::Process::Spawn(WideToUtf8(program), os::SplitCommandLine(WideToUtf8(arguments)));
  if (!process) return 0;
  // The result is read whether the wait ended by exit or by timeout; running out of time does not
  // end the program.
  if (wait_ms != 0) process->Wait(wait_ms);
  return process->exit_code();
}

DWORD PdfHelperTimeoutMs() {
  constexpr int64_t kDefaultSeconds = 120;
  constexpr int64_t kMostSeconds = 24 * 60 * 60;
  int64_t seconds = utils::GetConfigInt("pdftools", "helper_timeout_seconds", kDefaultSeconds);
  if (seconds <= 0) seconds = kDefaultSeconds;
  // Capped before the multiplication: 86400 s gives 86,400,000 ms, which fits a DWORD, while a
  // larger setting could be cut off by the cast.
  return static_cast<DWORD>(std::min(seconds, kMostSeconds) * 1000);
}

void RunExe(const std::wstring& program, const std::wstring& arguments) {
  StartJob(CRunExeWithThreand::kRunTag, {program, arguments});
}

void ShellOpen(const std::wstring& path) { StartJob(CRunExeWithThreand::kOpenTag, {L"", path}); }

CRunExeWithThreand& CRunExeWithThreand::Instance() {
  static CRunExeWithThreand instance;
  return instance;
}

void CRunExeWithThreand::Run(utils::Thread* thread) {
  // Both owners are set up before any return, so the thread object is freed even when there is no
  // pair.
  std::unique_ptr<utils::Thread> self(thread);
  std::unique_ptr<ArgumentPair> args(static_cast<ArgumentPair*>(thread->user_data()));
  if (!args) return;
  if (thread->tag() == kRunTag) {
    RunProcess(args->first, args->second, 0);
  } else if (thread->tag() == kOpenTag) {
    os::OpenPathWithDefaultHandler(WideToUtf8(args->second));
  }
  // `self` goes here: a thread object destroyed from its own job does not wait.
}
