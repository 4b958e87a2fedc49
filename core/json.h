// Reading and writing the program's JSON (server answers, the command channel, stored
// lists) over cJSON trees. Member names are found case-insensitively; text is UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/safe_array.h"

struct cJSON;

namespace utils {

namespace json_detail {
// Frees a cJSON tree; shared by a decoder and every child decoder taken from it.
struct TreeDeleter {
  void operator()(cJSON* tree) const;
};
using SharedTree = std::shared_ptr<cJSON>;
}  // namespace json_detail

class JsonDecoder {
 public:
  JsonDecoder() = default;
  virtual ~JsonDecoder() = default;
  JsonDecoder(const JsonDecoder&) = delete;
  JsonDecoder& operator=(const JsonDecoder&) = delete;

  // False for null text or text cJSON does not accept; leading blanks and control
  // characters are skipped. A failed parse leaves the decoder empty.
  virtual bool Parse(const char* text);
  bool Parse(std::string_view text);

  // A string member's text, or a number member printed with 10 significant digits
  // ("12.5", "123"); false for any other member or none (`out` is cleared when parsed).
  bool GetString(const char* name, std::string& out) const;
  // A number member's integer part (truncated toward zero, clamped to the int range).
  bool GetInt(const char* name, int& out) const;
  // The element count when this node is an array, else 0.
  int GetArraySize() const;
  // A child over the element at `index` (past the end: a child over nothing, which answers
  // false to everything); null when this node is not an array.
  std::shared_ptr<JsonDecoder> GetArrayItem(int index) const;
  // A child over a member that is an object or an array; null otherwise.
  std::shared_ptr<JsonDecoder> GetObject(const char* name) const;

  bool IsEmpty() const { return node_ == nullptr; }

 protected:
  const cJSON* Member(const char* name) const;

 private:
  JsonDecoder(json_detail::SharedTree tree, const cJSON* node);

  // Children share the tree, so a child stays valid even after its parent is gone.
  json_detail::SharedTree tree_;
  const cJSON* node_ = nullptr;
};

class JsonEncoder {
 public:
  JsonEncoder();
  virtual ~JsonEncoder();
  JsonEncoder(const JsonEncoder&) = delete;
  JsonEncoder& operator=(const JsonEncoder&) = delete;

  // Add members; nothing when the name is null. A repeated name adds a second member.
  void AddInt(const char* name, int value);
  void AddString(const char* name, const std::string& utf8);
  // An empty object member whose builder adds inside it; null when the name is null.
  std::shared_ptr<JsonEncoder> AddObject(const char* name);
  // The whole object in cJSON's formatted form (line breaks and tabs).
  std::string ToString() const;

 private:
  JsonEncoder(json_detail::SharedTree tree, cJSON* node);

  // Child builders share the tree, so one kept past its parent stays valid.
  json_detail::SharedTree tree_;
  cJSON* node_ = nullptr;
  SafeArray<std::shared_ptr<JsonEncoder>> children_;
};

// The first member of `object` whose name equals `name` ignoring ASCII case.
const cJSON* FindMemberNoCase(const cJSON* object, const char* name);
// Parses UTF-8 text the way both decoders do; null when cJSON does not accept it.
cJSON* ParseJsonText(std::string_view text);
// The formatted print both builders use (line breaks and tabs); empty for null.
std::string PrintJsonText(const cJSON* node);

}  // namespace utils
