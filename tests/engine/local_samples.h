// Sample documents and helpers shared by the local task tests.
#pragma once

#include <qpdf/qpdf-c.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/text_util.h"
#include "recording_delegate.h"
#include "support/test_env.h"

namespace localsamples {

inline std::wstring W(const std::filesystem::path& path) { return Utf8ToWide(path.string()); }

// An owner-password-only copy of `source` that forbids copying its text: it opens without
// a password, but the local converter turns it down until its protection is removed.
inline bool MakeCopyForbiddenPdf(const std::string& source, const std::string& target) {
  qpdf_data pdf = qpdf_init();
  bool ok = (qpdf_read(pdf, source.c_str(), nullptr) & QPDF_ERRORS) == 0 &&
            (qpdf_init_write(pdf, target.c_str()) & QPDF_ERRORS) == 0;
  if (ok) {
    qpdf_set_r6_encryption_parameters2(pdf, "", "owner", QPDF_TRUE, QPDF_FALSE, QPDF_TRUE,
                                       QPDF_TRUE, QPDF_TRUE, QPDF_TRUE, qpdf_r3p_full, QPDF_TRUE);
    ok = (qpdf_write(pdf) & QPDF_ERRORS) == 0;
  }
  qpdf_cleanup(&pdf);
  return ok;
}

// A shell script standing in for the PDF helper program.
inline std::wstring WriteScript(const std::string& name, const std::string& body) {
  const std::filesystem::path path = testenv::MakeDir("scripts") / name;
  testenv::WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return W(path);
}

// Also keeps the output list of a split.
class OutputsDelegate : public RecordingDelegate {
 public:
  void OnTaskOutputs(CKMConvertTask* task,
                     std::shared_ptr<std::vector<std::wstring>> outputs) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outputs_ = *outputs;
    }
    RecordingDelegate::OnTaskOutputs(task, outputs);
  }
  std::vector<std::wstring> Outputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputs_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::wstring> outputs_;
};

}  // namespace localsamples
