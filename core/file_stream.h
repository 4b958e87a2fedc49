// One open file, read whole or written in pieces. Readers never create a file; writers
// either replace the file in place or, for files that hold user data, write a temporary
// file beside it that is renamed over the target when the writer commits, so a crash
// never leaves half a file. The temporary's name carries the writing process
// (platform/own_temporaries.h): the next atomic writer into the folder removes those whose
// process was killed before it could commit or remove them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace utils {

class FileStream {
 public:
  enum class Mode {
    kRead,           // an existing regular file, read only; a missing file stays missing
    kReplace,        // created, or truncated to empty, at once
    kReplaceAtomic,  // written beside the target and renamed into place by Commit
  };
  // Who may read a file that an atomic writer creates: kShared follows the process's umask,
  // kSecret is for the owner alone. A file that is replaced keeps its mode either way (minus
  // every right of others for a secret). Writing to a symbolic link writes its target.
  enum class Privacy { kShared, kSecret };
  // What the operations return when the file is not open.
  static constexpr int64_t kError = -1;

  FileStream(const std::wstring& path, Mode mode, Privacy privacy = Privacy::kShared);
  // Closes the file; an atomic writer that has not failed and was not discarded commits.
  ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  static std::shared_ptr<FileStream> OpenForRead(const std::wstring& path);
  static std::shared_ptr<FileStream> CreateForWrite(const std::wstring& path, bool atomic = false);

  bool IsOpen() const { return fd_ >= 0; }
  const std::wstring& GetPath() const { return path_; }
  // The error code (errno) of the last open, write or commit that failed; 0 when none did.
  int GetError() const { return error_; }

  // The whole file (from its start) into `out`: the byte count, or kError when the file is
  // not open, cannot be read or is 4 GiB or larger (`out` is then unchanged).
  int64_t ReadAll(std::string& out);
  // Appends `bytes`: the count written, 0 for empty bytes, kError when not open or failed.
  int64_t Write(std::string_view bytes);

  // Atomic writers: flushes the data to disk and renames it over the target; true when the
  // target now holds exactly what was written. Other modes: true while open.
  bool Commit();
  // Atomic writers: drops what was written; the target stays as it was.
  void Discard();

 private:
  void Close();

  std::wstring path_;
  std::string temp_path_;    // atomic writers only
  std::string target_path_;  // atomic writers: the file renamed over, links followed
  Mode mode_;
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
};

// Writes `bytes` to `path` through an atomic writer: all or nothing.
bool WriteFileAtomically(const std::wstring& path, std::string_view bytes,
                         FileStream::Privacy privacy = FileStream::Privacy::kShared);

}  // namespace utils
