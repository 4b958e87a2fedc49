#include "core/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/own_temporaries.h"
#include "platform/text_codec.h"

namespace utils {
namespace {

constexpr uint64_t kFourGiB = 0x100000000ull;

// The file a write to `path` lands in: a symbolic link is followed to its target (which may
// not exist yet), so the link itself stays in place. Empty when the links loop.
std::string ResolveLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(PATH_MAX), '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return {};
    link.resize(static_cast<size_t>(n));
    if (link[0] != '/') {
      const size_t sep = path.rfind('/');
      link.insert(0, sep == std::string::npos ? std::string() : path.substr(0, sep + 1));
    }
    path = std::move(link);
  }
  return {};
}

// A hidden temporary file in the target's own folder, so the rename stays on one file
// system. The name leaves out the target's own, which may be close to the longest name the
// file system takes. Created with `mode` under the process's umask. Temporaries that killed
// writers left in the folder go first.
int CreateTempBeside(const std::string& target, mode_t mode, std::string& temp_path) {
  static std::atomic<unsigned> counter{0};
  const size_t sep = target.rfind('/');
  const std::string dir = sep == std::string::npos ? std::string() : target.substr(0, sep + 1);
  os::RemoveStaleTemporaries(dir);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", random());
    temp_path = dir + os::kAtomicWriteTempPrefix + os::TemporaryOwnerTag() + "-" +
                std::to_string(counter.fetch_add(1)) + "-" + suffix;
    const int fd = open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  temp_path.clear();
  return -1;
}

}  // namespace

FileStream::FileStream(const std::wstring& path, Mode mode, Privacy privacy)
    : path_(path), mode_(mode) {
  const std::string native = os::WideToUtf8(path);
  if (native.empty()) return;
  switch (mode) {
    case Mode::kRead: {
      // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
      fd_ = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      struct stat st {};
      if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) Close();
      break;
    }
    case Mode::kReplace:
      fd_ = open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd_ < 0) error_ = errno;
      break;
    case Mode::kReplaceAtomic: {
      target_path_ = ResolveLinks(native);
      if (target_path_.empty()) return;
      struct stat st {};
      const bool replaces = stat(target_path_.c_str(), &st) == 0;
      // A folder of that name cannot be replaced; fail now rather than at the rename.
      if (replaces && S_ISDIR(st.st_mode)) return;
      const bool secret = privacy == Privacy::kSecret;
      fd_ = CreateTempBeside(target_path_, secret ? 0600 : 0666, temp_path_);
      if (fd_ < 0) error_ = errno;
      // A replaced file keeps its mode (a secret never gains rights for others).
      if (fd_ >= 0 && replaces) {
        fchmod(fd_, st.st_mode & (secret ? 0700 : 07777));
      }
      break;
    }
  }
}

FileStream::~FileStream() {
  if (mode_ == Mode::kReplaceAtomic && fd_ >= 0) {
    if (failed_) {
      Discard();
    } else {
      Commit();
    }
  }
  Close();
}

std::shared_ptr<FileStream> FileStream::OpenForRead(const std::wstring& path) {
  return std::make_shared<FileStream>(path, Mode::kRead);
}

std::shared_ptr<FileStream> FileStream::CreateForWrite(const std::wstring& path, bool atomic) {
  return std::make_shared<FileStream>(path, atomic ? Mode::kReplaceAtomic : Mode::kReplace);
}

int64_t FileStream::ReadAll(std::string& out) {
  if (fd_ < 0) return kError;
  struct stat st {};
  if (fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) >= kFourGiB) return kError;
  std::string data(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = pread(fd_, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kError;
    if (n == 0) break;  // the file shrank meanwhile
    done += static_cast<size_t>(n);
  }
  data.resize(done);
  out = std::move(data);
  return static_cast<int64_t>(done);
}

int64_t FileStream::Write(std::string_view bytes) {
  if (fd_ < 0 || mode_ == Mode::kRead) return kError;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      error_ = n < 0 ? errno : ENOSPC;  // no byte taken and no error: the device is full
      return kError;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool FileStream::Commit() {
  if (fd_ < 0) return false;
  if (mode_ != Mode::kReplaceAtomic) return true;
  bool ok = !failed_ && fsync(fd_) == 0;
  if (!ok && !failed_) error_ = errno;
  Close();
  if (ok && std::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    error_ = errno;
    ok = false;
  }
  if (!ok) unlink(temp_path_.c_str());
  temp_path_.clear();
  return ok;
}

void FileStream::Discard() {
  if (mode_ != Mode::kReplaceAtomic || fd_ < 0) return;
  Close();
  unlink(temp_path_.c_str());
  temp_path_.clear();
}

void FileStream::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool WriteFileAtomically(const std::wstring& path, std::string_view bytes,
                         FileStream::Privacy privacy) {
  FileStream stream(path, FileStream::Mode::kReplaceAtomic, privacy);
  if (!stream.IsOpen()) return false;
  if (stream.Write(bytes) != static_cast<int64_t>(bytes.size())) {
    stream.Discard();
    return false;
  }
  return stream.Commit();
}

}  // namespace utils
