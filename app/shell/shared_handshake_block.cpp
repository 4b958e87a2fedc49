/*
 * Exchanges window handles with a launcher through one named memory block. The first use of
 * Instance maps the block and raises the flag word; after that each read and write takes the same
 * mutex and checks its offset against the mapped size.
 */
#include "app/shell/shared_handshake_block.h"

#include <cstring>

#include "platform/shared_memory.h"
#include "platform/window.h"

SharedHandshakeBlock& SharedHandshakeBlock::Instance() {
  static SharedHandshakeBlock block;
  return block;
}

SharedHandshakeBlock::SharedHandshakeBlock() : memory_(os::SharedMemory::Create(kName, kSize)) {
  // A block smaller than kSize is dropped, so IsMapped turns false and the flag write below does
  // nothing.
  if (memory_ && memory_->size() < kSize) memory_.reset();
  WriteWord(kMappedFlagOffset, 1);
}

SharedHandshakeBlock::~SharedHandshakeBlock() = default;

// Words are copied byte by byte: the block is shared with other programs, and both sides
// are little-endian x86-64.
uint32_t SharedHandshakeBlock::ReadWord(size_t offset) const {
  std::lock_guard lock(mutex_);
  // With 1024 bytes mapped the last offset that passes is 1020, since 1020 + 4 still fits.
  if (!memory_ || offset + sizeof(uint32_t) > memory_->size()) return 0;
  uint32_t value = 0;
  std::memcpy(&value, static_cast<const char*>(memory_->data()) + offset, sizeof(value));
  return value;
}

void SharedHandshakeBlock::WriteWord(size_t offset, uint32_t value) {
  std::lock_guard lock(mutex_);
  if (!memory_ || offset + sizeof(uint32_t) > memory_->size()) return;
  std::memcpy(static_cast<char*>(memory_->data()) + offset, &value, sizeof(value));
}

os::HWND GetSharedPartnerWindow() {
  const uint32_t word =
      SharedHandshakeBlock::Instance().ReadWord(SharedHandshakeBlock::kLauncherWindowOffset);
  return word != 0 && os::IsWindow(word) ? static_cast<os::HWND>(word) : 0;
}

void SetSharedMainWindow(os::HWND hwnd) {
  SharedHandshakeBlock::Instance().WriteWord(SharedHandshakeBlock::kMainWindowOffset,
                                             static_cast<uint32_t>(hwnd));
}
