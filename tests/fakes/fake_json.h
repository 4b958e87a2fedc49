// cJSON ownership and printing for the fakes' answers.
#pragma once

#include <cJSON.h>

#include <memory>
#include <string>

namespace fakes {

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

inline std::string PrintJson(const cJSON* json) {
  std::string text;
  if (char* printed = cJSON_PrintUnformatted(json)) {
    text = printed;
    cJSON_free(printed);
  }
  return text;
}

}  // namespace fakes
