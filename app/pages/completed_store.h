// The outputs a conversion page has produced, newest first, kept in a small XML file of the
// data folder ("ct/<code>_CMP"). Pages of the same pair in different categories share one
// store, so a save by one never drops what the other added.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CompletedItem {
  std::wstring file;  // full path of the output
  std::wstring size;  // as shown, "12.5 KB"
  std::wstring time;  // local time of completion
};

using CompletedItemPtr = std::shared_ptr<CompletedItem>;

class CompletedStore {
 public:
  CompletedStore() = default;
  CompletedStore(const CompletedStore&) = delete;
  CompletedStore& operator=(const CompletedStore&) = delete;

  // The one store of this file, loaded on first use; it lives while a page holds it.
  static std::shared_ptr<CompletedStore> Shared(const std::wstring& path);

  // Remembers the path and appends the file's items; a missing or broken file adds nothing,
  // and a broken one is kept beside under a name that says so (platform/unreadable_store.h).
  void Load(const std::wstring& path);
  // Writes the whole list to the remembered path; failures are silent.
  void Save() const;
  // At the front, then saved.
  void AddCompleted(const CompletedItemPtr& item);
  // The item with this address leaves the list and the file; nothing when it is not there.
  void Remove(const CompletedItem* item);

  size_t GetCount() const;
  // Empty outside the list.
  CompletedItemPtr GetAt(size_t index) const;
  const std::wstring& GetPath() const { return path_; }

  // Presence is by identity: the same output path may be listed twice.
  bool Append(const CompletedItemPtr& item);
  bool Insert(const CompletedItemPtr& item, size_t index);
  bool Erase(const CompletedItem* item);
  bool Contains(const CompletedItem* item) const;

 private:
  std::vector<CompletedItemPtr> Snapshot() const;

  mutable std::mutex lock_;
  std::vector<CompletedItemPtr> items_;
  std::wstring path_;
};
