/*
 * Builds the owner tag that goes into temporary names and uses such tags to delete leftovers. A
 * tag pairs a process id with its start time, so a leftover is recognised even when its id now
 * belongs to another process.
 */
#include "platform/own_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/process.h"

namespace os {
namespace {

constexpr const char* kOwnPrefixes[] = {kAtomicWriteTempPrefix, kDownloadTempPrefix,
                                        kWordTempPrefix, kPdfTempPrefix};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Reads "<number>-" at the front of `text`, which then starts after the dash.
bool TakeNumber(std::string_view& text, unsigned long long* number) {
  // From "412-9000-x" this takes 412 and leaves "9000-x". Signs, blanks, overflow or a missing
  // dash make it fail.
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *number);
  if (error != std::errc() || at == text.data() || at == end || *at != '-') return false;
  text.remove_prefix(static_cast<size_t>(at - text.data()) + 1);
  return true;
}

// The writer named by a temporary of ours; false for any other name.
bool ParseOwner(std::string_view name, int* pid, unsigned long long* start) {
  for (const char* prefix : kOwnPrefixes) {
    const std::string_view head(prefix);
    if (name.substr(0, head.size()) != head) continue;
    name.remove_prefix(head.size());
    unsigned long long id = 0;
    // The id has to fit a positive int. ".~kmw-412-9000-a" passes with process 412 and start time
    // 9000.
    if (!TakeNumber(name, &id) || !TakeNumber(name, start) || id == 0 || id > 0x7fffffff) {
      return false;
    }
    *pid = static_cast<int>(id);
    return true;
  }
  return false;
}

}  // namespace

std::string TemporaryOwnerTag() {
  static std::mutex mutex;
  static pid_t tagged = 0;
  static std::string tag;
  const std::lock_guard lock(mutex);
  // A forked child inherits the cached tag, so it is rebuilt when the process id has changed.
  if (tagged != getpid()) {
    tagged = getpid();
    tag = std::to_string(tagged) + "-" + std::to_string(ProcessStartTime(tagged));
  }
  return tag;
}

void RemoveStaleTemporaries(const std::string& folder) {
  const std::string path = folder.empty() ? std::string(".") : folder;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // On success the DIR owns the descriptor and closes it; after a failure it is still ours to
  // close.
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir.get())) {
    int pid = 0;
    unsigned long long start = 0;
    if (!ParseOwner(entry->d_name, &pid, &start)) continue;
    // An ended process gives 0 and a reused id gives another start time, so neither equals the
    // recorded one.
    if (ProcessStartTime(pid) == start) continue;  // its writer still runs
    struct stat st {};
    // Lookups go through the open folder, so they stay in it even if its path is renamed
    // meanwhile.
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid()) {
      continue;
    }
    unlinkat(fd, entry->d_name, 0);
  }
}

}  // namespace os
