// What the member SDK posts: result records and texts whose addresses travel in a message's
// wParam. The store owns each until the receiver frees it, or until its window is gone, and
// answers only for addresses it handed out, so a stray number is never read as a pointer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_queue.h"
#include "platform/win_types.h"

namespace member {

// One outcome: integers and texts read by index.
struct ResultRecord {
  std::vector<int> ints;
  std::vector<std::wstring> texts;
};

class ResultStore {
 public:
  // Each posts `msg` to the window of this process named `window`, carrying the record or
  // the text (wide, or UTF-8 for the member data) in wParam; false, with nothing kept, when
  // there is no such window.
  bool PostRecord(const std::wstring& window, UINT msg, ResultRecord record, LPARAM lparam);
  bool PostWideText(const std::wstring& window, UINT msg, const std::wstring& text, LPARAM lparam);
  bool PostUtf8Text(const std::wstring& window, UINT msg, const std::string& text, LPARAM lparam);
  // A message whose parameters are plain values.
  static bool PostValues(const std::wstring& window, UINT msg, WPARAM wparam, LPARAM lparam);

  // 0 for an unknown handle or index.
  int GetInt(const void* handle, int index) const;
  // A fresh copy the caller frees with Free; null for an unknown handle or index.
  wchar_t* GetText(const void* handle, int index);
  void Free(const void* value);
  bool Contains(const void* value) const;
  // Frees what belongs to windows that are gone, then counts what is left.
  int Pending();
  void Clear();

 private:
  struct Entry {
    os::HWND target = 0;
    std::unique_ptr<ResultRecord> record;
    std::unique_ptr<wchar_t[]> wide;
    std::unique_ptr<char[]> narrow;
  };

  // Keeps the entry under its own address, posts it, and takes it back when the post fails.
  bool Post(const std::wstring& window, UINT msg, Entry entry, LPARAM lparam);
  static uintptr_t AddressOf(const Entry& entry);
  void SweepLocked();

  mutable std::mutex mutex_;
  std::map<uintptr_t, Entry> entries_;
};

}  // namespace member
