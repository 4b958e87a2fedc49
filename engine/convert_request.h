// Request bodies sent to the conversion server.
#pragma once

#include <cstdint>
#include <string>

class CRequestPackage {
 public:
  virtual ~CRequestPackage() = default;
  virtual bool ToJson(std::string& out) const = 0;
};

// The body of a convert request.
class CConvertRequest : public CRequestPackage {
 public:
  // One JSON object: the six fixed members, then the optional ones only when they say
  // something (a password, a page range, a suffix, a page count).
  bool ToJson(std::string& out) const override;

  std::string fileId;
  std::string email;
  double balance = 0;
  double bonus = 0;
  double extraPoint = 0;
  double packagePoint = 0;
  int32_t startPage = 0;
  int32_t endPage = 0;
  int32_t pages = 0;
  std::string suffix;        // system code page
  std::string filePassword;  // system code page
};
