#include "engine/online_converter.h"

#include "engine/convert_http_api.h"

COnlineConverter::COnlineConverter(const std::wstring& file_path, ConvertTypeCode code,
                                   uint64_t file_size)
    : CKMConvertTask(file_path, code, file_size) {}

void COnlineConverter::Start(const std::wstring& output_path, const TaskOptions& /*options*/) {
  if (IsRunning()) return;
  // A paused task resumes into its own path; a failed one starts over where it is told.
  if (GetOutputPath().empty() || IsFailed()) SetOutputPath(output_path);
  SetRunning(true);
  SetFailed(false);
  StartOnline();
}

bool COnlineConverter::Pause() {
  SetRunning(false);
  GetApi()->Halt();
  return true;
}

void COnlineConverter::Stop() {
  SetRunning(false);
  GetApi()->Halt();
}
