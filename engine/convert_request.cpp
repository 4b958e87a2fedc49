/*
 * Builds the JSON body of a convert request, leaving out optional members that hold their
 * defaults.
 */
#include "engine/convert_request.h"

#include "core/cjson_codec.h"

bool CConvertRequest::ToJson(std::string& out) const {
  CJsonEncoder json;
  json.AddString("fileId", fileId);
  json.AddString("email", email);
  json.AddDouble("balance", balance);
  json.AddDouble("bonus", bonus);
  json.AddDouble("packagePoint", packagePoint);
  json.AddDouble("extraPoint", extraPoint);
  if (!filePassword.empty()) json.AddString("filePassword", filePassword);
  // Both bounds go out together or not at all: 0 and 0 adds neither, 2 and 5 adds both.
  if (startPage != endPage) {
    json.AddInt("startPage", startPage);
    json.AddInt("endPage", endPage);
  }
  if (!suffix.empty()) json.AddString("suffix", suffix);
  if (pages != 0) json.AddInt("pages", pages);
  out = json.ToString();
  return !out.empty();
}
