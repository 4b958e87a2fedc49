// Starting other programs: RunProcess waits if asked; RunExe and ShellOpen hand the work to
// a short-lived thread so that the caller never blocks.
#pragma once

#include <string>

#include "core/thread.h"
#include "platform/win_types.h"

// Starts `program` with `arguments` (one text, split the way Windows programs split it)
// and, when `wait_ms` is not 0, waits up to that long. The exit code; STILL_ACTIVE (259)
// when the program still runs (always so without a wait); 0 when it could not start.
// `show`, `token` and `creation_flags` have no meaning here and are ignored.
DWORD RunProcess(const std::wstring& program, const std::wstring& arguments, DWORD wait_ms,
                 BOOL show = TRUE, void* token = nullptr, DWORD creation_flags = 0);

// The longest wait for the PDF helper program: [pdftools] helper_timeout_seconds of the
// settings file (120 s when missing or not a positive number), in milliseconds.
DWORD PdfHelperTimeoutMs();

// Starts the program on a thread of its own, without waiting.
void RunExe(const std::wstring& program, const std::wstring& arguments);
// Opens a file or folder with the desktop's default handler, on a thread of its own.
void ShellOpen(const std::wstring& path);

// The body of every RunExe and ShellOpen thread; the thread's tag tells the job, its user
// data holds the (program, arguments) pair, or (unused, path) for opening.
class CRunExeWithThreand : public utils::ThreadDelegate {
 public:
  static CRunExeWithThreand& Instance();
  static const wchar_t kRunTag[];
  static const wchar_t kOpenTag[];

  // Runs the job, frees the pair and destroys its own thread object.
  void Run(utils::Thread* thread) override;
};
