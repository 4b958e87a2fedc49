/*
 * Keeps a list of finished outputs in memory and mirrors it to an XML file. Shared hands every
 * holder of one path the same store, and Load fills it from the file. AddCompleted and Remove
 * change the list and then write it out whole, while Append, Insert and Erase touch memory only.
 * One mutex guards the list and is never held across file work.
 */
#include "app/pages/completed_store.h"

#include <fcntl.h>

#include <algorithm>
#include <map>

#include "core/file_util.h"
#include "core/text_util.h"
#include "core/xml_document.h"
#include "platform/unreadable_store.h"

std::shared_ptr<CompletedStore> CompletedStore::Shared(const std::wstring& path) {
  static std::mutex registry_lock;
  static std::map<std::wstring, std::weak_ptr<CompletedStore>> registry;
  const std::lock_guard<std::mutex> hold(registry_lock);
  // The registry holds weak pointers, so it keeps no store alive; an expired slot is loaded
  // afresh. The registry lock stays held through Load, so two callers with one path cannot load it
  // twice.
  std::weak_ptr<CompletedStore>& slot = registry[path];
  if (std::shared_ptr<CompletedStore> store = slot.lock()) return store;
  auto store = std::make_shared<CompletedStore>();
  store->Load(path);
  slot = store;
  return store;
}

void CompletedStore::Load(const std::wstring& path) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    path_ = path;
  }
  XmlDocument document;
  XmlElement root;
  if (!document.Load(path) || !document.GetRoot(root)) {
    // A list that is there but cannot be read is kept beside, not replaced by the next save.
    if (FileExists(path)) os::SetAsideUnreadable(AT_FDCWD, WideToUtf8(path));
    return;
  }
  for (XmlElement e = root.FirstChildElement(); e.IsValid(); e = e.NextSiblingElement()) {
    auto item = std::make_shared<CompletedItem>();
    // An entry without a file attribute is skipped, while a missing size or time becomes empty
    // text.
    if (!e.GetAttribute(L"file", item->file)) continue;
    item->size = e.GetAttributeStringOr(L"size", L"");
    item->time = e.GetAttributeStringOr(L"time", L"");
    // Append takes lock_ itself, and std::mutex is not recursive, so Load must not hold it here.
    Append(item);
  }
}

void CompletedStore::Save() const {
  XmlDocument document;
  XmlElement root;
  if (!document.Create(L"root") || !document.GetRoot(root)) return;
  // Works on a copy, so other threads can use the list while the file is being written.
  for (const CompletedItemPtr& item : Snapshot()) {
    XmlElement e = document.CreateElement(L"Item");
    e.SetAttribute(L"file", item->file);
    e.SetAttribute(L"size", item->size);
    e.SetAttribute(L"time", item->time);
    root.AppendChild(e);
  }
  std::wstring path;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    path = path_;
  }
  if (!path.empty()) document.Save(path);
}

void CompletedStore::AddCompleted(const CompletedItemPtr& item) {
  Insert(item, 0);
  Save();
}

void CompletedStore::Remove(const CompletedItem* item) {
  if (Erase(item)) Save();
}

size_t CompletedStore::GetCount() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return items_.size();
}

CompletedItemPtr CompletedStore::GetAt(size_t index) const {
  const std::lock_guard<std::mutex> hold(lock_);
  return index < items_.size() ? items_[index] : nullptr;
}

bool CompletedStore::Append(const CompletedItemPtr& item) {
  // The cast gives the largest size_t, which Insert cuts down to the current length: with 3 items
  // the position becomes 3, the end.
  return Insert(item, static_cast<size_t>(-1));
}

bool CompletedStore::Insert(const CompletedItemPtr& item, size_t index) {
  if (!item) return false;
  const std::lock_guard<std::mutex> hold(lock_);
  if (std::find(items_.begin(), items_.end(), item) != items_.end()) return false;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), item);
  return true;
}

bool CompletedStore::Erase(const CompletedItem* item) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = std::find_if(items_.begin(), items_.end(),
                               [item](const CompletedItemPtr& p) { return p.get() == item; });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

bool CompletedStore::Contains(const CompletedItem* item) const {
  const std::lock_guard<std::mutex> hold(lock_);
  return std::any_of(items_.begin(), items_.end(),
                     [item](const CompletedItemPtr& p) { return p.get() == item; });
}

std::vector<CompletedItemPtr> CompletedStore::Snapshot() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return items_;
}
