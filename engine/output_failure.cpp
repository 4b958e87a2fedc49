/*
 * Sorts the local library's failure codes into kinds of write failure and turns a kind into a text
 * for the user, so that a caller can tell a trouble with the output from one with the document.
 */
#include "engine/output_failure.h"

#include "core/path_util.h"
#include "localconvert/travinex.h"

std::optional<os::WriteFailure> OutputFailureOfLibraryCode(int32_t code) {
  switch (code) {
    case PDF_CONVERT_DISK_FULL:
      return os::WriteFailure::kDiskFull;
    case PDF_CONVERT_TARGET_NAME:
      return os::WriteFailure::kNameRefused;
    case PDF_CONVERT_WRITE_FAILED:
      return os::WriteFailure::kFolderUnwritable;
    default:
      return std::nullopt;
  }
}

std::wstring OutputFailureText(os::WriteFailure failure, const std::wstring& output_path) {
  switch (failure) {
    case os::WriteFailure::kDiskFull:
      return kTextDiskFull;
    case os::WriteFailure::kNameRefused:
      return kTextOutputNameRefused;
    case os::WriteFailure::kFolderUnwritable:
    case os::WriteFailure::kOther:
      break;
  }
  // kOther shares the folder's text, which ends with the directory of the output path.
  return kTextOutputUnwritable + GetDirectory(output_path);
}

std::wstring SplitPiecesWrittenText(size_t written, size_t total) {
  return L"(已写入 " + std::to_wstring(written) + L"/" + std::to_wstring(total) + L" 个文件)";
}
