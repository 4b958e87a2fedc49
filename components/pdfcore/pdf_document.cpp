#include "components/pdfcore/pdf_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QUtil.hh>

#include <cerrno>
#include <new>

#include "components/pdfcore/block_file_input.h"
#include "platform/text_codec.h"

namespace pdfcore {
namespace {

bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// AES-256 documents take UTF-8 passwords; older ones were written with PDFDocEncoding or with
// the bytes of the writer's code page. A non-ASCII password is tried in each form.
std::vector<std::string> PasswordCandidates(const std::wstring& password) {
  std::vector<std::string> candidates{os::WideToUtf8(password)};
  if (IsAscii(candidates.front())) return candidates;
  std::string pdf_doc;
  if (QUtil::utf8_to_pdf_doc(candidates.front(), pdf_doc, '?') && pdf_doc != candidates.front()) {
    candidates.push_back(pdf_doc);
  }
  std::string ansi = os::WideToAnsi(password);
  if (ansi != candidates.front() && ansi != pdf_doc) candidates.push_back(ansi);
  return candidates;
}

// The file checked by StatFile, opened for reading; -1 (errno ENOENT) when the name now
// leads elsewhere. The open never waits: a FIFO put in the file's place between the check and
// the open would otherwise block the caller until a writer comes.
int OpenCheckedFile(const std::string& utf8_path, const FileIdentity& identity) {
  const int fd = open(utf8_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != identity.device ||
      info.st_ino != identity.inode) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
}

// Up to `length` bytes at `offset`; short only at the file's end or on a read error.
std::string ReadSome(int fd, size_t length, off_t offset) {
  std::string bytes(length, '\0');
  size_t done = 0;
  while (done < length) {
    const ssize_t got =
        pread(fd, bytes.data() + done, length - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// A PDF has "%PDF-" within its first kilobyte and names its cross-reference table
// ("startxref") within its last kilobytes. A file without both is known as no PDF from these
// few bytes; libqpdf would otherwise read all of it in search of objects, as long as the file
// is large.
pdfcore_error_code_e CheckPdfEnds(const std::string& utf8_path, const FileIdentity& identity) {
  constexpr size_t kHeaderWindow = 1024;
  constexpr size_t kTrailerWindow = 4096;
  const int fd = OpenCheckedFile(utf8_path, identity);
  if (fd < 0) return PDFCORE_ERR_FILE_NOT_FOUND;
  const off_t size = identity.size;
  const off_t tail_start =
      size > static_cast<off_t>(kTrailerWindow) ? size - static_cast<off_t>(kTrailerWindow) : 0;
  const bool ends = ReadSome(fd, kHeaderWindow, 0).find("%PDF-") != std::string::npos &&
                    ReadSome(fd, kTrailerWindow, tail_start).find("startxref") != std::string::npos;
  close(fd);
  return ends ? PDFCORE_OK : PDFCORE_ERR_DAMAGED;
}

void OpenWith(const std::string& utf8_path, const std::string& password, bool keep_file_open,
              OpenedDocument* doc) {
  doc->pdf = std::make_unique<QPDF>();
  doc->pdf->setSuppressWarnings(true);
  std::shared_ptr<InputSource> input;
  if (keep_file_open) {
    const int fd = OpenCheckedFile(utf8_path, doc->identity);
    if (fd < 0) throw QPDFSystemError("open " + utf8_path, errno);
    // Unnamed: libqpdf copies its source's name into the description of every object it
    // reads, and only its messages, which this library never shows, use them.
    input = std::make_shared<BlockFileInput>(std::string(), fd, doc->identity.size);
  } else {
    doc->reopened_input = std::make_shared<ClosedFileInputSource>(utf8_path.c_str());
    doc->HoldOpen(true);
    input = doc->reopened_input;
  }
  doc->pdf->processInputSource(input, password.c_str());
  doc->HoldOpen(false);
}

bool IsPasswordError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const QPDFExc& e) {
    return e.getErrorCode() == qpdf_e_password;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

pdfcore_error_code_e StatFile(const std::string& utf8_path, FileIdentity* identity) {
  struct stat info {};
  if (utf8_path.empty() || stat(utf8_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      access(utf8_path.c_str(), R_OK) != 0) {
    return PDFCORE_ERR_FILE_NOT_FOUND;
  }
  identity->device = info.st_dev;
  identity->inode = info.st_ino;
  identity->size = info.st_size;
  identity->modified = info.st_mtim;
  return PDFCORE_OK;
}

OpenedDocument::OpenedDocument() = default;
OpenedDocument::~OpenedDocument() = default;

void OpenedDocument::HoldOpen(bool hold) {
  if (reopened_input) reopened_input->stayOpen(hold);
}

const std::vector<QPDFObjectHandle>& OpenedDocument::Pages() {
  if (pages_ == nullptr) {
    HoldOpen(true);
    try {
      pages_ = &pdf->getAllPages();
    } catch (...) {
      HoldOpen(false);
      throw;
    }
    HoldOpen(false);
  }
  return *pages_;
}

pdfcore_error_code_e OpenDocument(const std::wstring& path, const std::wstring& password,
                                  bool keep_file_open, std::unique_ptr<OpenedDocument>* out) {
  if (path.empty()) return PDFCORE_ERR_INVALID_ARGUMENT;
  auto doc = std::make_unique<OpenedDocument>();
  const std::string utf8_path = os::WideToUtf8(path);
  if (auto rc = StatFile(utf8_path, &doc->identity); rc != PDFCORE_OK) return rc;
  if (auto rc = CheckPdfEnds(utf8_path, doc->identity); rc != PDFCORE_OK) return rc;
  doc->path = path;
  doc->password = password;
  std::exception_ptr last_error;
  for (const std::string& candidate : PasswordCandidates(password)) {
    try {
      OpenWith(utf8_path, candidate, keep_file_open, doc.get());
      *out = std::move(doc);
      return PDFCORE_OK;
    } catch (...) {
      doc->pdf.reset();
      doc->reopened_input.reset();
      last_error = std::current_exception();
      if (!IsPasswordError(last_error)) break;
    }
  }
  return MapException(last_error, false);
}

pdfcore_error_code_e MapException(const std::exception_ptr& error, bool writing) {
  try {
    std::rethrow_exception(error);
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) return PDFCORE_ERR_PASSWORD;
    if (e.getErrorCode() == qpdf_e_system) {
      return writing ? PDFCORE_ERR_WRITE : PDFCORE_ERR_FILE_NOT_FOUND;
    }
    return PDFCORE_ERR_DAMAGED;
  } catch (const QPDFSystemError&) {
    return writing ? PDFCORE_ERR_WRITE : PDFCORE_ERR_FILE_NOT_FOUND;
  } catch (const std::bad_alloc&) {
    return PDFCORE_ERR_INTERNAL;
  } catch (const std::logic_error&) {
    return PDFCORE_ERR_INTERNAL;
  } catch (const std::exception&) {
    // libqpdf reports unreadable structures with plain runtime errors too.
    return PDFCORE_ERR_DAMAGED;
  } catch (...) {
    return PDFCORE_ERR_INTERNAL;
  }
}

}  // namespace pdfcore
