// Writes a ZIP archive: create it, add files under entry names (deflated), close it. Entry
// names are stored in the locale's codeset; when that codeset is UTF-8 each entry says so
// (general purpose flag bit 11), so other readers show them right.
#pragma once

#include <memory>
#include <string>

namespace kelmzip {

enum class ZipError {
  kNone,
  kCreateFailed,      // the archive file could not be created
  kNotOpen,           // no archive is open
  kBadEntryName,      // empty, or not representable in the locale's codeset
  kSourceUnreadable,  // the file to add could not be opened or read
  kWriteFailed,       // minizip failed to write the entry or the archive
};

class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();  // an archive still open is closed
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Creates the archive at `path`, replacing a file of that name; no password.
  bool Create(const std::wstring& path);
  // Adds the bytes of the file at `source` under `entry_name`.
  bool AddFile(const std::wstring& source, const std::wstring& entry_name);
  // Writes the central directory and closes the file. False when anything failed since
  // Create: an archive with a failed entry is not to be used.
  bool Close();

  bool IsOpen() const;
  // The first failure since Create (kNone when all went well).
  ZipError GetError() const { return error_; }

 private:
  struct Handle;
  bool Fail(ZipError error);

  std::unique_ptr<Handle> handle_;
  ZipError error_ = ZipError::kNone;
};

// Whether entry names are stored as UTF-8 (the locale's codeset is UTF-8).
bool EntryNamesAreUtf8();

}  // namespace kelmzip
