// One conversion the server keeps for a member, the answer of the records query read into
// such records, and the two requests about records: the query and the deletion.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/http_client.h"

namespace utils {
class JsonDecoder;
}

class CConvertRecord {
 public:
  // Fills the record from one record object; false only when there is no object.
  bool FromJson(const utils::JsonDecoder* object);

  std::wstring fileName;
  std::wstring convertPath;  // the file-name part of the server's path
  std::wstring convertStartTime;
  std::wstring convertFinishTime;
  int32_t fileSize = 0;
  int32_t targetFileSize = 0;
  int32_t convertType = 0;
  int32_t convertStatus = 0;
  std::string targetFileUrl;
  std::string id;
};

using ConvertRecordPtr = std::shared_ptr<CConvertRecord>;

// Both append the answer's records, in order; text that is not a records answer adds none.
void ParseConvertRecords(const std::string& answer, std::vector<ConvertRecordPtr>& out);
void ParseConvertRecordValues(const std::string& answer, std::vector<CConvertRecord>& out);

// The records query: the filter member of "data" is "convertType" or "convertStatus".
struct ConvertRecordsQuery {
  int32_t pageNum = 1;
  int32_t pageSize = 200;
  std::string orderBy;
  std::string memberId;
  std::string filterName;  // "convertType" or "convertStatus"
  int32_t filterValue = 0;

  std::string ToJson() const;
};

// Posts the query on `client` to the conversion server; the callback gets the HTTP result.
void PostConvertRecordsQuery(HttpClient& client, const ConvertRecordsQuery& query,
                             HttpResultHandler handler);
// Asks the server to delete one record; the id goes into the address escaped.
void DeleteConvertRecord(HttpClient& client, const std::string& record_id,
                         HttpResultHandler handler);
// The deletion address of a record id.
std::string GetRecordDeleteUrl(const std::string& record_id);
