/*
 * Reads and builds JSON by member name on top of cJSON trees. A decoder or encoder pairs a shared
 * pointer to the whole tree with a raw pointer to its own node; children copy the shared pointer,
 * and the tree is deleted when the last holder goes. Lookups by name pass through
 * FindMemberNoCase, and printing through PrintJsonText. A null node stands for "empty": cJSON's
 * type tests accept null and answer false, so reads on it fail quietly.
 */
#include "core/json.h"

#include <cJSON.h>

#include <array>
#include <charconv>

namespace utils {

void json_detail::TreeDeleter::operator()(cJSON* tree) const { cJSON_Delete(tree); }

namespace {

// Unlike tolower this does not depend on the locale, and it leaves the bytes of multi-byte UTF-8
// characters unchanged.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  // The loop ends when either string does, so this is true if both ended together: "id" against
  // "ids" compares the terminator with 's'.
  return *a == *b;
}

}  // namespace

const cJSON* FindMemberNoCase(const cJSON* object, const char* name) {
  if (!object || !name || !cJSON_IsObject(object)) return nullptr;
  for (const cJSON* child = object->child; child; child = child->next) {
    if (child->string && EqualsNoCase(child->string, name)) return child;
  }
  return nullptr;
}

cJSON* ParseJsonText(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= 32) ++start;
  text.remove_prefix(start);
  if (text.empty()) return nullptr;
  // The length is passed, so the text needs no terminator. The last argument tolerates text after
  // the value: {"a":1} x still parses. The caller owns the returned tree.
  return cJSON_ParseWithLengthOpts(text.data(), text.size(), nullptr, false);
}

JsonDecoder::JsonDecoder(json_detail::SharedTree tree, const cJSON* node)
    : tree_(std::move(tree)), node_(node) {}

bool JsonDecoder::Parse(const char* text) {
  if (!text) return false;
  return Parse(std::string_view(text));
}

bool JsonDecoder::Parse(std::string_view text) {
  // Children taken from the previous tree hold their own share, so they stay usable after a new
  // parse.
  tree_.reset();
  node_ = nullptr;
  cJSON* tree = ParseJsonText(text);
  if (!tree) return false;
  tree_ = json_detail::SharedTree(tree, json_detail::TreeDeleter());
  node_ = tree;
  return true;
}

const cJSON* JsonDecoder::Member(const char* name) const { return FindMemberNoCase(node_, name); }

bool JsonDecoder::GetString(const char* name, std::string& out) const {
  if (!node_) return false;
  out.clear();
  const cJSON* member = Member(name);
  if (cJSON_IsString(member) && member->valuestring) {
    out = member->valuestring;
    return true;
  }
  if (cJSON_IsNumber(member)) {
    // Locale-independent "%.10g": the decimal point is always ".".
    std::array<char, 64> text{};
    // The buffer has ample room for 10 digits, sign and exponent, so the error code is not
    // examined. Large numbers switch to exponent form: 1234567890123 gives "1.23456789e+12".
    auto result = std::to_chars(text.data(), text.data() + text.size(), member->valuedouble,
                                std::chars_format::general, 10);
    out.assign(text.data(), result.ptr);
    return true;
  }
  return false;
}

// A failure leaves out untouched, so a caller may preset a default.
bool JsonDecoder::GetInt(const char* name, int& out) const {
  const cJSON* member = Member(name);
  if (!cJSON_IsNumber(member)) return false;
  out = member->valueint;
  return true;
}

int JsonDecoder::GetArraySize() const {
  return cJSON_IsArray(node_) ? cJSON_GetArraySize(node_) : 0;
}

std::shared_ptr<JsonDecoder> JsonDecoder::GetArrayItem(int index) const {
  if (!cJSON_IsArray(node_)) return nullptr;
  const cJSON* item = node_->child;
  for (int i = 0; item && i < index; ++i) item = item->next;
  // A negative index skips the loop and would otherwise return the first element; it is handled
  // like one past the end.
  if (index < 0) item = nullptr;
  // The constructor is private, which rules out make_shared.
  return std::shared_ptr<JsonDecoder>(new JsonDecoder(tree_, item));
}

std::shared_ptr<JsonDecoder> JsonDecoder::GetObject(const char* name) const {
  const cJSON* member = Member(name);
  if (!cJSON_IsObject(member) && !cJSON_IsArray(member)) return nullptr;
  return std::shared_ptr<JsonDecoder>(new JsonDecoder(tree_, member));
}

JsonEncoder::JsonEncoder() {
  // If the allocation fails the node stays null: later adds do nothing and ToString gives an empty
  // string.
  if (cJSON* root = cJSON_CreateObject()) {
    tree_ = json_detail::SharedTree(root, json_detail::TreeDeleter());
    node_ = root;
  }
}

JsonEncoder::JsonEncoder(json_detail::SharedTree tree, cJSON* node)
    : tree_(std::move(tree)), node_(node) {}

JsonEncoder::~JsonEncoder() = default;

void JsonEncoder::AddInt(const char* name, int value) {
  if (!name || !node_) return;
  cJSON_AddNumberToObject(node_, name, value);
}

void JsonEncoder::AddString(const char* name, const std::string& utf8) {
  if (!name || !node_) return;
  cJSON_AddStringToObject(node_, name, utf8.c_str());
}

std::shared_ptr<JsonEncoder> JsonEncoder::AddObject(const char* name) {
  if (!name || !node_) return nullptr;
  cJSON* object = cJSON_AddObjectToObject(node_, name);
  if (!object) return nullptr;
  auto child = std::shared_ptr<JsonEncoder>(new JsonEncoder(tree_, object));
  // The child holds the tree but not its parent, so keeping it here forms no reference cycle.
  children_.Add(child);
  return child;
}

std::string JsonEncoder::ToString() const { return PrintJsonText(node_); }

std::string PrintJsonText(const cJSON* node) {
  if (!node) return {};
  char* text = cJSON_Print(node);
  if (!text) return {};
  std::string out = text;
  // The text comes from cJSON's allocator, so it is copied and released through cJSON_free.
  cJSON_free(text);
  return out;
}

}  // namespace utils
