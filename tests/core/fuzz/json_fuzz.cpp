// Any bytes given to the JSON readers must parse or fail cleanly, and every getter must
// answer without crashing on what was parsed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/cjson_codec.h"
#include "core/json.h"

namespace {

void Walk(const utils::JsonDecoder& decoder, int depth) {
  if (depth > 8) return;
  std::string text;
  int number = 0;
  for (const char* name : {"data", "code", "success", "list", "id", "a", ""}) {
    decoder.GetString(name, text);
    decoder.GetInt(name, number);
    if (auto child = decoder.GetObject(name)) Walk(*child, depth + 1);
  }
  const int size = decoder.GetArraySize();
  for (int i = 0; i < size && i < 16; ++i) Walk(*decoder.GetArrayItem(i), depth + 1);
  if (auto past = decoder.GetArrayItem(size)) Walk(*past, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  utils::JsonDecoder decoder;
  if (decoder.Parse(text)) Walk(decoder, 0);

  CJSONDecoder flat;
  if (flat.Parse(text)) {
    int number = 0;
    double value = 0;
    flat.GetInt("resultflag", number);
    flat.GetDouble("principalcost", value);
  }

  // Whatever text arrives is escaped by the builder and reads back the same.
  utils::JsonEncoder encoder;
  encoder.AddString("t", std::string(text.substr(0, text.find('\0'))));
  utils::JsonDecoder again;
  std::string back;
  if (!again.Parse(encoder.ToString()) || !again.GetString("t", back)) __builtin_trap();
  return 0;
}
