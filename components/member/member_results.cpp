/*
 * Hands heap-allocated results to windows as message parameters and keeps track of who still holds
 * them. The Post functions wrap a record or text in an Entry, file it in entries_ under its own
 * address and send that address; the receiver reads through GetInt and GetText and ends with Free.
 * mutex_ guards the map, since posting and reading may happen on different threads.
 */
#include "components/member/member_results.h"

#include <cstring>
#include <utility>

#include "platform/window.h"

namespace member {

namespace {

std::unique_ptr<wchar_t[]> CopyWide(const std::wstring& text) {
  auto copy = std::make_unique<wchar_t[]>(text.size() + 1);
  std::wmemcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

// An entry fills one of the three pointers. The address is that of the heap block, so it stays the
// same when the Entry itself is moved into the map.
uintptr_t ResultStore::AddressOf(const Entry& entry) {
  if (entry.record) return reinterpret_cast<uintptr_t>(entry.record.get());
  if (entry.wide) return reinterpret_cast<uintptr_t>(entry.wide.get());
  return reinterpret_cast<uintptr_t>(entry.narrow.get());
}

bool ResultStore::Post(const std::wstring& window, UINT msg, Entry entry, LPARAM lparam) {
  entry.target = os::FindWindowOfThisProcess(nullptr, window.c_str());
  if (entry.target == 0) return false;
  // Address and target are read before the move below empties the entry.
  const uintptr_t address = AddressOf(entry);
  const os::HWND target = entry.target;
  {
    std::lock_guard lock(mutex_);
    SweepLocked();
    // Filed before posting: a receiver on another thread may look the address up before
    // PostMessage even returns.
    entries_.emplace(address, std::move(entry));
  }
  if (os::PostMessage(target, msg, address, lparam)) return true;
  std::lock_guard lock(mutex_);
  entries_.erase(address);
  return false;
}

bool ResultStore::PostRecord(const std::wstring& window, UINT msg, ResultRecord record,
                             LPARAM lparam) {
  Entry entry;
  entry.record = std::make_unique<ResultRecord>(std::move(record));
  return Post(window, msg, std::move(entry), lparam);
}

bool ResultStore::PostWideText(const std::wstring& window, UINT msg, const std::wstring& text,
                               LPARAM lparam) {
  Entry entry;
  entry.wide = CopyWide(text);
  return Post(window, msg, std::move(entry), lparam);
}

bool ResultStore::PostUtf8Text(const std::wstring& window, UINT msg, const std::string& text,
                               LPARAM lparam) {
  Entry entry;
  entry.narrow = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(entry.narrow.get(), text.c_str(), text.size() + 1);
  return Post(window, msg, std::move(entry), lparam);
}

// Nothing is stored here, so the receiver has nothing to free.
bool ResultStore::PostValues(const std::wstring& window, UINT msg, WPARAM wparam, LPARAM lparam) {
  const os::HWND target = os::FindWindowOfThisProcess(nullptr, window.c_str());
  return target != 0 && os::PostMessage(target, msg, wparam, lparam);
}

int ResultStore::GetInt(const void* handle, int index) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == entries_.end() || !it->second.record || index < 0) return 0;
  const auto& ints = it->second.record->ints;
  return static_cast<size_t>(index) < ints.size() ? ints[static_cast<size_t>(index)] : 0;
}

wchar_t* ResultStore::GetText(const void* handle, int index) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == entries_.end() || !it->second.record || index < 0) return nullptr;
  const auto& texts = it->second.record->texts;
  if (static_cast<size_t>(index) >= texts.size()) return nullptr;
  Entry copy;
  // The copy shares the record's window, so it is swept with that window if the caller never frees
  // it. Freeing the record leaves the copy valid.
  copy.target = it->second.target;
  copy.wide = CopyWide(texts[static_cast<size_t>(index)]);
  wchar_t* text = copy.wide.get();
  entries_.emplace(reinterpret_cast<uintptr_t>(text), std::move(copy));
  return text;
}

// Null, unknown or already removed addresses match no entry and are ignored.
void ResultStore::Free(const void* value) {
  std::lock_guard lock(mutex_);
  entries_.erase(reinterpret_cast<uintptr_t>(value));
}

bool ResultStore::Contains(const void* value) const {
  std::lock_guard lock(mutex_);
  return entries_.count(reinterpret_cast<uintptr_t>(value)) != 0;
}

int ResultStore::Pending() {
  std::lock_guard lock(mutex_);
  SweepLocked();
  return static_cast<int>(entries_.size());
}

void ResultStore::Clear() {
  std::map<uintptr_t, Entry> gone;
  {
    // The swap keeps the lock short; the entries are destroyed after it is released.
    std::lock_guard lock(mutex_);
    gone.swap(entries_);
  }
}

// The caller must hold mutex_. Post and Pending run this, so leftovers of closed windows go at the
// next such call.
void ResultStore::SweepLocked() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = os::IsWindow(it->second.target) ? std::next(it) : entries_.erase(it);
  }
}

}  // namespace member
