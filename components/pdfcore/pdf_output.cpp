#include "components/pdfcore/pdf_output.h"

#include <fcntl.h>
#include <unistd.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "components/pdfcore/pdf_document.h"
#include "platform/own_temporaries.h"
#include "platform/text_codec.h"
#include "platform/write_failure.h"

namespace pdfcore {
namespace {

// The end of the writer's pipeline: the writer hands over a document in many small pieces,
// gathered here and written to the file in large ones (no stdio stream between, whose locking
// and copying cost more than the pieces themselves).
class FileOutput final : public Pipeline {
 public:
  static constexpr size_t kCapacity = 32 * 1024;

  FileOutput(const std::string& path, int fd)
      : Pipeline(path.c_str(), nullptr),
        fd_(fd),
        buffer_(std::make_unique<unsigned char[]>(kCapacity)) {}

  void write(unsigned char const* data, size_t length) override {
    if (used_ + length > kCapacity) Flush();
    if (length >= kCapacity) {
      WriteAll(data, length);
    } else {
      std::memcpy(buffer_.get() + used_, data, length);
      used_ += length;
    }
  }

  // The writer finishes its pipeline stack after many of its objects, not only at the end; a
  // flush each time would write the file in small pieces again. WriteDocument flushes once.
  void finish() override {}

  void Flush() {
    WriteAll(buffer_.get(), used_);
    used_ = 0;
  }

  // The error code (errno) of the first write that failed; 0 when all went well.
  int error() const { return error_; }

 private:
  // A failure is kept, not thrown: the writer calls in through frames of libqpdf that an
  // exception must not cross. What comes after a failure is dropped.
  void WriteAll(const unsigned char* data, size_t length) {
    while (length > 0 && error_ == 0) {
      const ssize_t done = ::write(fd_, data, length);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        error_ = done < 0 ? errno : ENOSPC;
        return;
      }
      data += done;
      length -= static_cast<size_t>(done);
    }
  }

  int fd_;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t used_ = 0;
  int error_ = 0;
};

// A temporary file in the target's folder (so the final rename stays on one file system),
// created with the usual rights under the process's umask. Its name leaves out the target's
// own name, which may already be close to the longest name the file system takes. Those that
// killed writers left in the folder go first.
int CreateTempBeside(const std::string& target, std::string* temp_path) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  os::RemoveStaleTemporaries(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    QUtil::initializeWithRandomBytes(random, sizeof random);
    std::string suffix =
        QUtil::hex_encode(std::string(reinterpret_cast<char*>(random), sizeof random));
    *temp_path = folder;
    temp_path->append(os::kPdfTempPrefix).append(os::TemporaryOwnerTag());
    temp_path->append("-").append(std::to_string(counter.fetch_add(1)));
    temp_path->append("-").append(suffix).append(".part");
    int fd = open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The result of a write into `folder` that failed with `error` (errno).
pdfcore_error_code_e WriteFailed(int error, const std::string& folder) {
  switch (os::ClassifyWriteFailure(error, folder)) {
    case os::WriteFailure::kDiskFull:
      return PDFCORE_ERR_DISK_FULL;
    case os::WriteFailure::kNameRefused:
      return PDFCORE_ERR_TARGET_NAME;
    case os::WriteFailure::kFolderUnwritable:
    case os::WriteFailure::kOther:
      break;
  }
  return PDFCORE_ERR_WRITE;
}

}  // namespace

pdfcore_error_code_e WriteDocument(QPDF& pdf, const std::wstring& target,
                                   const std::function<void(QPDFWriter&)>& configure) {
  if (target.empty()) return PDFCORE_ERR_INVALID_ARGUMENT;
  const std::string utf8_target = os::WideToUtf8(target);
  const std::string folder = os::FolderOf(utf8_target);
  std::string temp_path;
  const int fd = CreateTempBeside(utf8_target, &temp_path);
  if (fd < 0) return WriteFailed(errno, folder);
  pdfcore_error_code_e rc = PDFCORE_OK;
  try {
    FileOutput output(temp_path, fd);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&output);
    if (configure) configure(writer);
    writer.write();
    output.Flush();
    if (output.error() != 0) rc = WriteFailed(output.error(), folder);
  } catch (const QPDFSystemError& e) {
    rc = WriteFailed(e.getErrno(), folder);
  } catch (...) {
    rc = MapException(std::current_exception(), true);
  }
  if (close(fd) != 0 && rc == PDFCORE_OK) rc = WriteFailed(errno, folder);
  if (rc == PDFCORE_OK && rename(temp_path.c_str(), utf8_target.c_str()) != 0) {
    rc = WriteFailed(errno, folder);
  }
  if (rc != PDFCORE_OK) unlink(temp_path.c_str());
  return rc;
}

}  // namespace pdfcore
