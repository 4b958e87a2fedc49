// Kelmpdftools: removes the password protection of one PDF through the local conversion
// library, for the main program, in a process of its own. Shows nothing and always ends
// with exit code 0: callers judge the outcome by whether the target file exists.
//
//   Kelmpdftools -type "remove" -f "<source>" -t "<target>" -pstdin
//
// With -pstdin the password is the whole standard input (UTF-8), so it never shows on the
// command line, which every local user can read. "-p" "<password>" is still understood for
// use by hand; without either the source is opened without a password.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "core/cmd_line.h"
#include "core/file_util.h"
#include "core/process_runner.h"
#include "core/text_util.h"
#include "localconvert/travinex.h"
#include "pdftools/pdf_decrypt.h"
#include "platform/event.h"
#include "platform/process.h"

namespace {

constexpr size_t kMaxPasswordBytes = 64 * 1024;

// A fatal signal ends the program quietly, with the exit code every caller expects. Left
// out under the sanitizers, whose reports need those signals.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELM_PDFTOOLS_SANITIZED 1
#endif
#endif

void InstallCrashExit() {
#ifndef KELM_PDFTOOLS_SANITIZED
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    std::signal(sig, [](int /*signal*/) { _exit(0); });
  }
#endif
}

// The whole standard input; false when it cannot be read or is implausibly long.
bool ReadPasswordFromInput(std::wstring& password) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kMaxPasswordBytes) return false;
  }
  password = Utf8ToWide(bytes);
  return true;
}

// Starts `program` with `args`, `input` on its standard input, and waits for its end at
// most the helper timeout of the settings; a program still running then is ended. Its exit code; 0
// when it did not start.
DWORD RunExeAndWait(const std::string& program, const std::vector<std::string>& args,
                    const std::string& input) {
  std::unique_ptr<os::Process> process = os::Process::SpawnWithInput(program, args, input);
  if (!process) return 0;
  if (process->Wait(PdfHelperTimeoutMs()) != WAIT_OBJECT_0) process->Kill();
  return process->exit_code();
}

void OnEvent(int32_t event, PDFConvertErrorCode code, void* data, void* user) {
  if (user == nullptr) return;
  const wchar_t* text =
      event == TRAVINEX_EVENT_P2W_PROGRESS ? static_cast<wchar_t*>(data) : nullptr;
  static_cast<ILocallConvertCallback*>(user)->OnConvertEvent(event, code, text);
}

// This program adds no PDF-to-Word work, so the library never asks; it would run another
// copy of this program the way the main program does.
void RemovePasswordCallback(const wchar_t* source, const wchar_t* password, const wchar_t* target) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return;
  self[n] = '\0';
  RunExeAndWait(self,
                {"-type", "remove", "-f", WideToUtf8(source ? source : L""), "-t",
                 WideToUtf8(target ? target : L""), "-pstdin"},
                WideToUtf8(password ? password : L""));
}

std::wstring Value(const WinUtils::CCmdLine& cmd, const wchar_t* name) {
  const wchar_t* value = cmd.GetValue(name);
  return value ? value : L"";
}

void RemoveProtection(const WinUtils::CCmdLine& cmd, pdftools::CPDFDecrypt& request) {
  const wchar_t* type = cmd.GetValue(L"type");
  if (type == nullptr || std::wstring(type) != L"remove") return;
  const std::wstring source = Value(cmd, L"f");
  // Only a regular file: the library would refuse anything else, and opening a FIFO or a
  // device could wait without end.
  if (!IsRegularFile(source)) return;
  const std::wstring target = Value(cmd, L"t");
  if (target.empty()) return;
  std::wstring password = Value(cmd, L"p");
  if (cmd.HasKey(L"pstdin") && !ReadPasswordFromInput(password)) return;

  auto done = std::make_shared<os::Event>(false, false);
  request.Start(source, password, target, [done](bool /*success*/, int32_t /*code*/) {
    // The outcome shows in the target file; the event only ends the wait.
    done->Set();
  });
  done->Wait(INFINITE);
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  InstallCrashExit();
  Travinex_Init(&OnEvent, &RemovePasswordCallback);
  WinUtils::CCmdLine cmd;
  cmd.ParseArguments(argc, argv);
  // Outlives the library: its end event may still be on its way when the wait is over.
  pdftools::CPDFDecrypt request;
  RemoveProtection(cmd, request);
  Travinex_CleanUp();
  return 0;
}
