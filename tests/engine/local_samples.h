// Sample documents and helpers shared by the local task tests.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/text_util.h"
#include "localconvert/pdf_samples.h"
#include "recording_delegate.h"
#include "support/test_env.h"

namespace localsamples {

inline std::wstring W(const std::filesystem::path& path) { return Utf8ToWide(path.string()); }

// An owner-password-only copy of `source` that forbids copying its text: it opens without
// a password, but the local converter turns it down until its protection is removed.
inline bool MakeCopyForbiddenPdf(const std::string& source, const std::string& target) {
  return pdfsamples::EncryptPdf(source, target, "", "owner", true, true, /*allow_extract=*/false);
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
