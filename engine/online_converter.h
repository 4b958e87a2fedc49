// Tasks that convert on the conversion server: every conversion without a local road.
#pragma once

#include "engine/convert_task.h"

class COnlineConverter : public CKMConvertTask {
 public:
  COnlineConverter(const std::wstring& file_path, ConvertTypeCode code, uint64_t file_size);

  // Nothing while running; keeps the first output path when started again.
  void Start(const std::wstring& output_path, const TaskOptions& options) override;
  // Cancels the requests in flight and ends the status polling; a later start resumes
  // after the last step that succeeded.
  bool Pause() override;
  void Stop() override;
  bool IsOnline() const override { return true; }
};

// JPG to PDF: an online task like any other.
class CImage2PDF : public COnlineConverter {
 public:
  CImage2PDF(const std::wstring& file_path, ConvertTypeCode code, uint64_t file_size)
      : COnlineConverter(file_path, code, file_size) {}

  void Start(const std::wstring& output_path, const TaskOptions& options) override {
    COnlineConverter::Start(output_path, options);
  }
};
