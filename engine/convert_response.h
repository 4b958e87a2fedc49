// Answers of the conversion server (a JSON envelope with "success", "errorMsg" and "data")
// and of the pay service (flat JSON objects).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace utils {
class JsonDecoder;
}

class BaseResponse {
 public:
  BaseResponse();
  virtual ~BaseResponse();
  BaseResponse(const BaseResponse&) = delete;
  BaseResponse& operator=(const BaseResponse&) = delete;

  // False for text that is not JSON. Otherwise reads the envelope and true.
  virtual bool Parse(const std::string& text);
  virtual bool IsSuccess() const { return success_; }

  const std::string& GetErrorMsg() const { return error_msg_; }
  int64_t GetTimestamp() const { return timestamp_; }

 protected:
  // The "data" member, null when missing (or not an object or array).
  const std::shared_ptr<utils::JsonDecoder>& data() const { return data_; }
  // Readers of "data": a missing or other-typed member leaves `out` as it was.
  static void ReadText(const utils::JsonDecoder* object, const char* name, std::string& out);
  static void ReadInt(const utils::JsonDecoder* object, const char* name, int32_t& out);

 private:
  std::shared_ptr<utils::JsonDecoder> json_;
  std::shared_ptr<utils::JsonDecoder> data_;
  bool success_ = false;
  std::string error_msg_;
  int64_t timestamp_ = 0;
};

class CUploadResponse : public BaseResponse {
 public:
  bool Parse(const std::string& text) override;
  std::string fileId;
  std::string host;
};

class CConvertResponse : public BaseResponse {
 public:
  bool Parse(const std::string& text) override;
  std::string convertDuration;
  int32_t convertStatus = 0;
  std::string downloadUrl;
};

// Convert and status states the server reports.
inline constexpr int32_t kConvertStatusConverting = 1;
inline constexpr int32_t kConvertStatusKnotty = 2;
inline constexpr int32_t kConvertStatusDone = 3;
inline constexpr int32_t kConvertStatusFailed = 4;

class CPollStateResponse : public BaseResponse {
 public:
  // Also false when "data" holds no non-empty "records" array.
  bool Parse(const std::string& text) override;
  int32_t status = 0;
  std::string targetFileUrl;
};

// The pay-order answer: flat JSON, no envelope; only non-JSON text fails.
class CPayResponse : public BaseResponse {
 public:
  bool Parse(const std::string& text) override;
  bool IsSuccess() const override { return true; }
  double convertprice = 0;
  double balance = 0;
  double bonus = 0;
  int32_t extraPoint = 0;
  int32_t packgePoint = 0;
};

// The pay-flag answer: what a batch of files will cost. A value type.
struct CPayEnoughResponse {
  // False unless all five members are JSON numbers.
  bool Parse(const std::string& text);
  bool IsSuccess() const { return true; }
  // The counts come from the server, as large as it likes: their sum stops at the int range.
  int32_t GetTotalTimes() const {
    const int64_t sum = int64_t{viptimes} + donationtimes;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  }
  double GetTotalCost() const { return principalcost + donationcost; }

  int32_t resultflag = 0;
  int32_t viptimes = 0;
  int32_t donationtimes = 0;
  double principalcost = 0;
  double donationcost = 0;
};
