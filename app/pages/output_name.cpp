/*
 * Keeps one process-wide set of the output paths now in use, behind a mutex. ReserveOutputPath
 * tries numbered names against that set and the disk, enters the first free one and wraps it in a
 * lease, and releasing the lease erases the entry. Moving a lease empties the source, so a path is
 * given back by one holder only.
 */
#include "app/pages/output_name.h"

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
  // Built on first use; the language runs this initialisation once even when two threads arrive
  // together.
  static Reserved reserved;
  return reserved;
}

bool IsUsableBaseName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return name.find_first_of(L"/\\") == std::wstring::npos;
}

// The candidates in the order MakeUniqueFileName tries them, each fitted to the longest name
// a file may have; empty when it cannot fit.
std::wstring Candidate(const OutputName& name, const std::wstring& extension, int n) {
  // The number goes between the suffix and the extension: stem "a", suffix "_x" and n = 2 give
  // "a_x(2).pdf", while n = 0 gives plain "a_x.pdf".
  const std::wstring number = n == 0 ? std::wstring() : L"(" + std::to_wstring(n) + L")";
  return FitFileName(name.prefix, name.stem, name.suffix + number + extension);
}

}  // namespace

COutputNameLease::~COutputNameLease() { Release(); }

COutputNameLease::COutputNameLease(COutputNameLease&& other) noexcept
    : path_(std::exchange(other.path_, std::wstring())) {}

COutputNameLease& COutputNameLease::operator=(COutputNameLease&& other) noexcept {
  if (this != &other) {
    // The path held so far goes back first; overwriting it would leave its entry in the set with
    // no lease to erase it.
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

COutputNameLease ReserveOutputPath(const std::wstring& folder, const OutputName& name,
                                   const std::wstring& extension) {
  if (folder.empty() || !IsUsableBaseName(name.prefix + name.stem + name.suffix)) return {};
  std::wstring directory = folder;
  AppendBackslash(directory);
  Reserved& reserved = GetReserved();
  // Held while the disk is asked, so two pages naming at once never pick the same path.
  std::lock_guard<std::mutex> lock(reserved.mutex);
  for (int n = 0; n <= kMaxSuffix; ++n) {
    const std::wstring file = Candidate(name, extension, n);
    if (file.empty()) continue;
    std::wstring path = directory + file;
    // With "a.pdf" on disk and "a(1).pdf" held by a lease, n = 0 and n = 1 are passed over and
    // "a(2).pdf" is given.
    if (reserved.paths.count(path) != 0 || FileExists(path)) continue;
    reserved.paths.insert(path);
    return COutputNameLease(std::move(path));
  }
  return {};
}

COutputNameLease ReserveOutputPath(const std::wstring& folder, const std::wstring& base_name,
                                   const std::wstring& extension) {
  return ReserveOutputPath(folder, OutputName{{}, base_name, {}}, extension);
}

size_t GetReservedOutputCount() {
  Reserved& reserved = GetReserved();
  std::lock_guard<std::mutex> lock(reserved.mutex);
  return reserved.paths.size();
}
