// The hand-shake with an outside launcher: a per-user shared block of 1024 bytes, POSIX name
// "/kelmoria-<uid>-Guid-8D291381-9D8C-4834-ADCF-2DB8CAB941D9" (/dev/shm). Little-endian 32-bit
// words: 0 the mapped flag (1 once a process of ours mapped it), 4 the launcher's window
// (written by the launcher), 8 our main window (0 after shutdown); the rest is unused.
// The block outlives processes, so a launcher word may name a window long gone.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/message_queue.h"

namespace os {
class SharedMemory;
}

class SharedHandshakeBlock {
 public:
  static constexpr const wchar_t* kName = L"Guid-8D291381-9D8C-4834-ADCF-2DB8CAB941D9";
  static constexpr size_t kSize = 1024;
  static constexpr size_t kMappedFlagOffset = 0;
  static constexpr size_t kLauncherWindowOffset = 4;
  static constexpr size_t kMainWindowOffset = 8;

  // The process's block, mapped on first use and kept until exit.
  static SharedHandshakeBlock& Instance();

  // False when the block could not be made or mapped; then reads give 0 and writes do nothing.
  bool IsMapped() const { return memory_ != nullptr; }
  uint32_t ReadWord(size_t offset) const;
  void WriteWord(size_t offset, uint32_t value);

 private:
  SharedHandshakeBlock();
  ~SharedHandshakeBlock();

  mutable std::mutex mutex_;
  std::unique_ptr<os::SharedMemory> memory_;
};

// The launcher's window from the block when it is a live window, else 0.
os::HWND GetSharedPartnerWindow();
// Publishes our main window (0 at shutdown).
void SetSharedMainWindow(os::HWND hwnd);
