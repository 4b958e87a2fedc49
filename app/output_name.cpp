#include "app/output_name.h"

#include <mutex>
#include <set>
#include <utility>

#include "core/file_util.h"
#include "core/path_util.h"

namespace {

constexpr int kMaxSuffix = 999;

struct Reserved {
  std::mutex mutex;
  std::set<std::wstring> paths;
};

Reserved& GetReserved() {
  static Reserved reserved;
  return reserved;
}

bool IsUsableBaseName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return name.find_first_of(L"/\\") == std::wstring::npos;
}

// The candidates in the order MakeUniqueFileName tries them.
std::wstring Candidate(const std::wstring& stem, const std::wstring& extension, int n) {
  if (n == 0) return stem + extension;
  return stem + L"(" + std::to_wstring(n) + L")" + extension;
}

}  // namespace

COutputNameLease::~COutputNameLease() { Release(); }

COutputNameLease::COutputNameLease(COutputNameLease&& other) noexcept
    : path_(std::exchange(other.path_, std::wstring())) {}

COutputNameLease& COutputNameLease::operator=(COutputNameLease&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::exchange(other.path_, std::wstring());
  }
  return *this;
}

void COutputNameLease::Release() {
  if (path_.empty()) return;
  Reserved& reserved = GetReserved();
  std::lock_guard<std::mutex> lock(reserved.mutex);
  reserved.paths.erase(path_);
  path_.clear();
}

COutputNameLease ReserveOutputPath(const std::wstring& folder, const std::wstring& base_name,
                                   const std::wstring& extension) {
  if (folder.empty() || !IsUsableBaseName(base_name)) return {};
  std::wstring stem = folder;
  AppendBackslash(stem);
  stem += base_name;
  Reserved& reserved = GetReserved();
  // Held while the disk is asked, so two pages naming at once never pick the same path.
  std::lock_guard<std::mutex> lock(reserved.mutex);
  for (int n = 0; n <= kMaxSuffix; ++n) {
    std::wstring path = Candidate(stem, extension, n);
    if (reserved.paths.count(path) != 0 || FileExists(path)) continue;
    reserved.paths.insert(path);
    return COutputNameLease(std::move(path));
  }
  return {};
}

size_t GetReservedOutputCount() {
  Reserved& reserved = GetReserved();
  std::lock_guard<std::mutex> lock(reserved.mutex);
  return reserved.paths.size();
}
