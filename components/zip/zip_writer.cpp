/*
 * Streams files into a deflated archive through minizip: Create opens it, AddFile copies one
 * source into one entry, and Close finishes it. The first failure stays in `error_` until the next
 * Create, so Close returns false even when later files went in well.
 */
#include "components/zip/zip_writer.h"

#include <minizip/zip.h>
#include <strings.h>

#include <array>
#include <cstdio>
#include <ctime>

#include "platform/text_codec.h"

namespace kelmzip {
namespace {

// General purpose flag bit 11: the entry's name is UTF-8.
constexpr uLong kUtf8NameFlag = 1UL << 11U;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Entries carry the local time of adding, not the source file's. minizip wants the full year, so a
// `tm_year` of 100 becomes 2000, while months stay counted from 0.
zip_fileinfo NowInfo() {
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return info;
}

}  // namespace

struct ZipWriter::Handle {
  zipFile zip = nullptr;
};

bool EntryNamesAreUtf8() {
  const std::string codeset = os::AnsiCodeset();
  return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
}

ZipWriter::ZipWriter() = default;

ZipWriter::~ZipWriter() {
  // The result is lost here; a caller that needs to know whether the archive is complete must call
  // Close.
  if (IsOpen()) zipClose(handle_->zip, nullptr);
}

bool ZipWriter::IsOpen() const { return handle_ != nullptr && handle_->zip != nullptr; }

bool ZipWriter::Fail(ZipError error) {
  if (error_ == ZipError::kNone) error_ = error;
  return false;
}

bool ZipWriter::Create(const std::wstring& path) {
  if (IsOpen()) zipClose(handle_->zip, nullptr);
  handle_ = std::make_unique<Handle>();
  error_ = ZipError::kNone;
  handle_->zip = zipOpen64(os::WideToUtf8(path).c_str(), APPEND_STATUS_CREATE);
  if (handle_->zip == nullptr) return Fail(ZipError::kCreateFailed);
  return true;
}

bool ZipWriter::AddFile(const std::wstring& source, const std::wstring& entry_name) {
  if (!IsOpen()) return Fail(ZipError::kNotOpen);
  const std::string name = os::WideToAnsi(entry_name);
  // A character the codeset lacks would come out as "?": refuse rather than store it wrong.
  if (name.empty() || os::AnsiToWide(name) != entry_name) return Fail(ZipError::kBadEntryName);
  // The name and the source are checked before the entry is opened, so these failures leave no
  // partial entry behind.
  FilePtr file(std::fopen(os::WideToUtf8(source).c_str(), "rb"));
  if (!file) return Fail(ZipError::kSourceUnreadable);

  const zip_fileinfo info = NowInfo();
  const uLong flags = EntryNamesAreUtf8() ? kUtf8NameFlag : 0;
  // Negative window bits ask for raw deflate data without a zlib header, as ZIP stores it. The
  // final 1 turns on zip64, which entries of 4 GB and more need.
  if (zipOpenNewFileInZip4_64(handle_->zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                              Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags, 1) != ZIP_OK) {
    return Fail(ZipError::kWriteFailed);
  }
  std::array<char, 64 * 1024> buffer{};
  bool ok = true;
  size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    if (zipWriteInFileInZip(handle_->zip, buffer.data(), static_cast<unsigned>(read)) != ZIP_OK) {
      ok = false;
      break;
    }
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  const bool read_ok = std::ferror(file.get()) == 0;
  // The entry is closed even after a failure, before any return, so that it is not left open in
  // the archive.
  const bool closed = zipCloseFileInZip(handle_->zip) == ZIP_OK;
  if (!read_ok) return Fail(ZipError::kSourceUnreadable);
  if (!ok || !closed) return Fail(ZipError::kWriteFailed);
  return true;
}

bool ZipWriter::Close() {
  if (!IsOpen()) return Fail(ZipError::kNotOpen);
  const bool closed = zipClose(handle_->zip, nullptr) == ZIP_OK;
  // zipClose releases the handle even when it fails, so it is cleared to keep the destructor from
  // closing it twice.
  handle_->zip = nullptr;
  if (!closed) Fail(ZipError::kWriteFailed);
  return error_ == ZipError::kNone;
}

}  // namespace kelmzip
