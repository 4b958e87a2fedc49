#include "components/pdfcore/pdf_output.h"

#include <fcntl.h>
#include <unistd.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "components/pdfcore/pdf_document.h"
#include "platform/text_codec.h"

namespace pdfcore {
namespace {

// A temporary file in the target's folder (so the final rename stays on one file system),
// created with the usual rights under the process's umask. Its name leaves out the target's
// own name, which may already be close to the longest name the file system takes.
int CreateTempBeside(const std::string& target, std::string* temp_path) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    QUtil::initializeWithRandomBytes(random, sizeof random);
    std::string suffix =
        QUtil::hex_encode(std::string(reinterpret_cast<char*>(random), sizeof random));
    *temp_path = folder;
    temp_path->append(".kelm-pdf-").append(std::to_string(getpid()));
    temp_path->append("-").append(std::to_string(counter.fetch_add(1)));
    temp_path->append("-").append(suffix).append(".part");
    int fd = open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

pdfcore_error_code_e WriteDocument(QPDF& pdf, const std::wstring& target,
                                   const std::function<void(QPDFWriter&)>& configure) {
  if (target.empty()) return PDFCORE_ERR_INVALID_ARGUMENT;
  const std::string utf8_target = os::WideToUtf8(target);
  std::string temp_path;
  int fd = CreateTempBeside(utf8_target, &temp_path);
  if (fd < 0) return PDFCORE_ERR_WRITE;
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(temp_path.c_str());
    return PDFCORE_ERR_WRITE;
  }
  pdfcore_error_code_e rc = PDFCORE_OK;
  try {
    QPDFWriter writer(pdf);
    writer.setOutputFile(temp_path.c_str(), file, false);
    if (configure) configure(writer);
    writer.write();
  } catch (...) {
    rc = MapException(std::current_exception(), true);
  }
  const bool flushed = fflush(file) == 0 && ferror(file) == 0;
  const bool closed = fclose(file) == 0;
  if (rc == PDFCORE_OK && !(flushed && closed)) rc = PDFCORE_ERR_WRITE;
  if (rc == PDFCORE_OK && rename(temp_path.c_str(), utf8_target.c_str()) != 0) {
    rc = PDFCORE_ERR_WRITE;
  }
  if (rc != PDFCORE_OK) unlink(temp_path.c_str());
  return rc;
}

}  // namespace pdfcore
