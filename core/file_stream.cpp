#include "core/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/text_codec.h"

namespace utils {
namespace {

constexpr uint64_t kFourGiB = 0x100000000ull;

// A hidden temporary name in the target's own folder, so the rename stays on one file
// system. The name leaves out the target's own, which may be close to the longest name the
// file system takes.
int CreateTempBeside(const std::string& target, std::string& temp_path) {
  size_t sep = target.rfind('/');
  std::string dir = sep == std::string::npos ? std::string() : target.substr(0, sep + 1);
  temp_path = dir + ".~kmw-XXXXXX";
  int fd = mkostemp(temp_path.data(), O_CLOEXEC);
  if (fd < 0) temp_path.clear();
  return fd;
}

}  // namespace

FileStream::FileStream(const std::wstring& path, Mode mode) : path_(path), mode_(mode) {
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
      break;
    case Mode::kReplaceAtomic: {
      struct stat st {};
      // A folder of that name cannot be replaced; fail now rather than at the rename.
      if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
      fd_ = CreateTempBeside(native, temp_path_);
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
  Close();
  ok = ok && std::rename(temp_path_.c_str(), os::WideToUtf8(path_).c_str()) == 0;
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

bool WriteFileAtomically(const std::wstring& path, std::string_view bytes) {
  FileStream stream(path, FileStream::Mode::kReplaceAtomic);
  if (!stream.IsOpen()) return false;
  if (stream.Write(bytes) != static_cast<int64_t>(bytes.size())) {
    stream.Discard();
    return false;
  }
  return stream.Commit();
}

}  // namespace utils
