/*
 * Reads numbers out of JSON text and builds flat JSON objects, each class owning one cJSON tree
 * that its destructor frees. The decoder answers from its latest Parse; the encoder collects
 * members until ToString prints them.
 */
#include "core/cjson_codec.h"

#include <cJSON.h>

#include "core/json.h"

CJSONDecoder::~CJSONDecoder() { cJSON_Delete(tree_); }

bool CJSONDecoder::Parse(const char* text) {
  if (!text) return false;
  return Parse(std::string_view(text));
}

bool CJSONDecoder::Parse(std::string_view text) {
  // Freed first, so a failed parse leaves tree_ null rather than the previous answer.
  cJSON_Delete(tree_);
  tree_ = utils::ParseJsonText(text);
  return tree_ != nullptr;
}

bool CJSONDecoder::GetInt(const char* name, int& out) const {
  const cJSON* member = utils::FindMemberNoCase(tree_, name);
  if (!cJSON_IsNumber(member)) return false;
  // cJSON cuts and clamps valueint: 2.9 reads as 2, 1e10 as INT_MAX.
  out = member->valueint;
  return true;
}

bool CJSONDecoder::GetDouble(const char* name, double& out) const {
  const cJSON* member = utils::FindMemberNoCase(tree_, name);
  if (!cJSON_IsNumber(member)) return false;
  out = member->valuedouble;
  return true;
}

CJsonEncoder::CJsonEncoder() : node_(cJSON_CreateObject()) {}

CJsonEncoder::~CJsonEncoder() { cJSON_Delete(node_); }

void CJsonEncoder::AddInt(const char* name, int value) {
  // A repeated name is appended as a second member, not replaced.
  if (name && node_) cJSON_AddNumberToObject(node_, name, value);
}

void CJsonEncoder::AddDouble(const char* name, double value) {
  if (name && node_) cJSON_AddNumberToObject(node_, name, value);
}

void CJsonEncoder::AddString(const char* name, const std::string& utf8) {
  if (name && node_) cJSON_AddStringToObject(node_, name, utf8.c_str());
}

std::string CJsonEncoder::ToString() const { return utils::PrintJsonText(node_); }
