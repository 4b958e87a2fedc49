// Feeds arbitrary server answers to every answer reader of the engine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/convert_record.h"
#include "engine/convert_response.h"

// Each reader gets the same text in a fresh object, and the bytes may include zeros. Results are
// ignored: an input counts as failing only if it crashes, hangs or trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CUploadResponse upload;
  upload.Parse(text);
  CConvertResponse convert;
  convert.Parse(text);
  CPollStateResponse poll;
  poll.Parse(text);
  CPayResponse pay;
  pay.Parse(text);
  CPayEnoughResponse flags;
  flags.Parse(text);
  std::vector<ConvertRecordPtr> records;
  ParseConvertRecords(text, records);
  return 0;
}
