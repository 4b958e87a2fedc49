// Outputs that could not be written: a full disk, a folder that cannot be written or a name
// the file system refuses is no fault of the document, and no other road (the online one
// least of all) would fare better. The texts tell the user what to change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/convert_error.h"
#include "platform/write_failure.h"

// The cause behind a failure code of the local library; nothing for a failure that is not
// about writing the output.
std::optional<os::WriteFailure> OutputFailureOfLibraryCode(int32_t code);

// What the user is told: "磁盘空间不足..." for a full disk, the output folder that cannot be
// written, or the name to change.
std::wstring OutputFailureText(os::WriteFailure failure, const std::wstring& output_path);

// Added to a split's failure text: "(已写入 2/5 个文件)", the pieces complete before the failure.
std::wstring SplitPiecesWrittenText(size_t written, size_t total);
