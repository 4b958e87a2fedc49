#include "engine/local_convert.h"

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "core/file_util.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "engine/convert_task.h"
#include "engine/local_convert_callback.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace {

constexpr DWORD kDefaultHelperWaitMs = 1000000;

struct HelperSettings {
  std::mutex mutex;
  std::wstring program;
  DWORD wait_ms = kDefaultHelperWaitMs;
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
  return Helper().wait_ms;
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

void CleanUpLocalConvert() { Travinex_CleanUp(); }

void OnLocalConvertEvent(int32_t event, PDFConvertErrorCode code, void* data, void* user) {
  if (user == nullptr) return;
  const wchar_t* text =
      event == TRAVINEX_EVENT_P2W_PROGRESS ? static_cast<const wchar_t*>(data) : nullptr;
  static_cast<ILocallConvertCallback*>(user)->OnConvertEvent(event, code, text);
}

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
  return copy;
}

void DeleteTempCopy(const std::wstring& copy) {
  if (copy.empty()) return;
  const std::wstring folder = GetDirectory(copy);
  // Only what DecryptToTempCopy made: a file in a folder of its own under the copy root.
  const std::wstring root = TempCopyRoot();
  if (root.empty() || folder.size() <= root.size() || folder.rfind(root, 0) != 0) return;
  DeleteFilePath(copy);
  rmdir(WideToUtf8(folder).c_str());
}
