// The JSON pair used for the pay service's answers and the convert requests: a flat
// reader of numbers and a flat builder, both over cJSON and both printing formatted text.
#pragma once

#include <string>
#include <string_view>

struct cJSON;

class CJSONDecoder {
 public:
  CJSONDecoder() = default;
  virtual ~CJSONDecoder();
  CJSONDecoder(const CJSONDecoder&) = delete;
  CJSONDecoder& operator=(const CJSONDecoder&) = delete;

  // As utils::JsonDecoder::Parse; a second parse replaces the first tree.
  virtual bool Parse(const char* text);
  bool Parse(std::string_view text);
  // Number members only (names found ignoring ASCII case): the integer part, the value.
  bool GetInt(const char* name, int& out) const;
  bool GetDouble(const char* name, double& out) const;

 private:
  cJSON* tree_ = nullptr;
};

class CJsonEncoder {
 public:
  CJsonEncoder();
  virtual ~CJsonEncoder();
  CJsonEncoder(const CJsonEncoder&) = delete;
  CJsonEncoder& operator=(const CJsonEncoder&) = delete;

  // Nothing when the name is null.
  void AddInt(const char* name, int value);
  void AddDouble(const char* name, double value);
  void AddString(const char* name, const std::string& utf8);
  // cJSON's formatted form (line breaks and tabs).
  std::string ToString() const;

 private:
  cJSON* node_ = nullptr;
};
