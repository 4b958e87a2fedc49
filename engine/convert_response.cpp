/*
 * Reads server answers into typed fields. Upload, convert and poll answers share an envelope: the
 * base class reads its outcome and keeps its "data" object, from which the derived classes then
 * take their own members. The two pay answers have no such envelope and are read from the top
 * level with another decoder. A true result from parsing means the text was readable, not that the
 * server reported success.
 */
#include "engine/convert_response.h"

#include <cJSON.h>

#include "core/cjson_codec.h"
#include "core/json.h"

namespace {

// The envelope's "success" is a boolean, though some servers send a number.
class EnvelopeDecoder : public utils::JsonDecoder {
 public:
  // A number counts as true unless it is 0; a missing member or a text such as "true" counts as
  // false.
  bool IsTrue(const char* name) const {
    const cJSON* member = Member(name);
    if (cJSON_IsNumber(member)) return member->valuedouble != 0;
    return cJSON_IsTrue(member) != 0;
  }
  // Only a string member; numbers are not messages.
  bool GetStringOnly(const char* name, std::string& out) const {
    const cJSON* member = Member(name);
    if (!cJSON_IsString(member) || !member->valuestring) return false;
    out = member->valuestring;
    return true;
  }
};

}  // namespace

BaseResponse::BaseResponse() = default;
BaseResponse::~BaseResponse() = default;

bool BaseResponse::Parse(const std::string& text) {
  auto json = std::make_shared<EnvelopeDecoder>();
  if (!json->Parse(std::string_view(text))) return false;
  success_ = json->IsTrue("success");
  json->GetStringOnly("errorMsg", error_msg_);
  int timestamp = 0;
  if (json->GetInt("timestamp", timestamp)) timestamp_ = timestamp;
  data_ = json->GetObject("data");
  // Must follow the last read through the local pointer, which the move leaves null.
  json_ = std::move(json);
  return true;
}

// A null object or missing member leaves the target as it was, so an answer without "data" still
// parses and the fields keep their earlier values.
void BaseResponse::ReadText(const utils::JsonDecoder* object, const char* name, std::string& out) {
  std::string value;
  if (object && object->GetString(name, value)) out = value;
}

void BaseResponse::ReadInt(const utils::JsonDecoder* object, const char* name, int32_t& out) {
  int value = 0;
  if (object && object->GetInt(name, value)) out = value;
}

bool CUploadResponse::Parse(const std::string& text) {
  if (!BaseResponse::Parse(text)) return false;
  ReadText(data().get(), "fileId", fileId);
  ReadText(data().get(), "host", host);
  return true;
}

bool CConvertResponse::Parse(const std::string& text) {
  if (!BaseResponse::Parse(text)) return false;
  ReadInt(data().get(), "convertStatus", convertStatus);
  ReadText(data().get(), "convertDuration", convertDuration);
  ReadText(data().get(), "downloadUrl", downloadUrl);
  return true;
}

// Stricter than its siblings: without a first record there is no state to report, so parsing
// fails. The base must parse first, since it fills the "data" tested next.
bool CPollStateResponse::Parse(const std::string& text) {
  if (!BaseResponse::Parse(text) || !data()) return false;
  auto records = data()->GetObject("records");
  if (!records || records->GetArraySize() <= 0) return false;
  auto first = records->GetArrayItem(0);
  ReadInt(first.get(), "status", status);
  ReadText(first.get(), "targetFileUrl", targetFileUrl);
  return true;
}

bool CPayResponse::Parse(const std::string& text) {
  CJSONDecoder json;
  if (!json.Parse(std::string_view(text))) return false;
  json.GetDouble("convertprice", convertprice);
  json.GetDouble("balance", balance);
  json.GetDouble("bonus", bonus);
  int value = 0;
  if (json.GetInt("extraPoint", value)) extraPoint = value;
  if (json.GetInt("packgePoint", value)) packgePoint = value;
  return true;
}

bool CPayEnoughResponse::Parse(const std::string& text) {
  CJSONDecoder json;
  if (!json.Parse(std::string_view(text))) return false;
  int flag = 0;
  int vip = 0;
  int donation = 0;
  double principal = 0;
  double donation_cost = 0;
  // All five members are required, and they are read into locals first, so a failed parse changes
  // no field.
  if (!json.GetInt("resultflag", flag) || !json.GetInt("viptimes", vip) ||
      !json.GetInt("donationtimes", donation) || !json.GetDouble("principalcost", principal) ||
      !json.GetDouble("donationcost", donation_cost)) {
    return false;
  }
  resultflag = flag;
  viptimes = vip;
  donationtimes = donation;
  principalcost = principal;
  donationcost = donation_cost;
  return true;
}
