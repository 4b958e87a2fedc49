// Opening a PDF document for the tools: file checks, password encodings and the mapping of
// libqpdf's exceptions to the library's result codes.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "components/pdfcore/pdfcore.h"

class ClosedFileInputSource;
class QPDF;
class QPDFObjectHandle;

namespace pdfcore {

// What tells one version of a file from another: a document kept open is reused only while
// the file on disk is still the one it was read from.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const FileIdentity& other) const;
};

// The identity of a readable regular file; PDFCORE_ERR_FILE_NOT_FOUND otherwise.
pdfcore_error_code_e StatFile(const std::string& utf8_path, FileIdentity* identity);

// One opened document with the password that opened it.
struct OpenedDocument {
  std::wstring path;
  std::wstring password;
  FileIdentity identity;
  std::unique_ptr<QPDF> pdf;
  // Set when the file is reopened for every read: kept open while the document is worked on
  // (HoldOpen), closed between times.
  std::shared_ptr<ClosedFileInputSource> reopened_input;

  void HoldOpen(bool hold);
  // The pages, read from the page tree on first use (encrypting or decrypting a document
  // never needs them); libqpdf's exceptions when the tree cannot be read.
  const std::vector<QPDFObjectHandle>& Pages();

  OpenedDocument();
  ~OpenedDocument();
  OpenedDocument(const OpenedDocument&) = delete;
  OpenedDocument& operator=(const OpenedDocument&) = delete;

 private:
  const std::vector<QPDFObjectHandle>* pages_ = nullptr;  // libqpdf's, valid while `pdf` lives
};

// Opens `path` with `password` and reads its cross-reference table. `keep_file_open` false reopens
// the file for every read, for batches of more documents than file handles should be spent on.
pdfcore_error_code_e OpenDocument(const std::wstring& path, const std::wstring& password,
                                  bool keep_file_open, std::unique_ptr<OpenedDocument>* out);

// The result code of an exception raised while reading a document (`writing` false) or while
// writing an output (`writing` true: failures of the system are write failures then).
pdfcore_error_code_e MapException(const std::exception_ptr& error, bool writing);

}  // namespace pdfcore
