/*
 * Turns the JSON answer of a records query into records and builds the body of that query. Both
 * parse functions share one walk, which goes from "data" to "records" and hands over each record
 * it could fill; the function passed in only decides whether it is stored by value or behind a
 * shared pointer.
 */
#include "engine/convert_record.h"

#include "core/json.h"
#include "core/path_util.h"
#include "core/text_util.h"

namespace {

std::string ReadText(const utils::JsonDecoder* object, const char* name) {
  std::string value;
  if (!object->GetString(name, value)) value.clear();
  return value;
}

int32_t ReadInt(const utils::JsonDecoder* object, const char* name) {
  int value = 0;
  return object->GetInt(name, value) ? value : 0;
}

// A level that is absent ends the walk quietly, so a caller cannot tell an unreadable answer from
// an empty list.
template <typename Append>
void ForEachRecord(const std::string& answer, Append append) {
  utils::JsonDecoder json;
  if (!json.Parse(std::string_view(answer))) return;
  auto data = json.GetObject("data");
  if (!data) return;
  auto records = data->GetObject("records");
  if (!records) return;
  const int count = records->GetArraySize();
  for (int i = 0; i < count; ++i) {
    CConvertRecord record;
    auto item = records->GetArrayItem(i);
    if (record.FromJson(item.get())) append(std::move(record));
  }
}

}  // namespace

// Overwrites every field, a missing member giving an empty text or 0, so a reused record keeps no
// old value; on false it is left untouched.
bool CConvertRecord::FromJson(const utils::JsonDecoder* object) {
  if (!object || object->IsEmpty()) return false;
  fileName = Utf8ToWide(ReadText(object, "fileName"));
  convertPath = GetFileName(Utf8ToWide(ReadText(object, "convertPath")));
  convertStartTime = Utf8ToWide(ReadText(object, "convertStartTime"));
  convertFinishTime = Utf8ToWide(ReadText(object, "convertFinishTime"));
  targetFileUrl = ReadText(object, "targetFileUrl");
  id = ReadText(object, "id");
  fileSize = ReadInt(object, "fileSize");
  targetFileSize = ReadInt(object, "targetFileSize");
  convertStatus = ReadInt(object, "convertStatus");
  convertType = ReadInt(object, "convertType");
  return true;
}

void ParseConvertRecords(const std::string& answer, std::vector<ConvertRecordPtr>& out) {
  ForEachRecord(answer, [&out](CConvertRecord record) {
    out.push_back(std::make_shared<CConvertRecord>(std::move(record)));
  });
}

void ParseConvertRecordValues(const std::string& answer, std::vector<CConvertRecord>& out) {
  ForEachRecord(answer, [&out](CConvertRecord record) { out.push_back(std::move(record)); });
}

std::string ConvertRecordsQuery::ToJson() const {
  utils::JsonEncoder json;
  json.AddInt("pageNum", pageNum);
  json.AddInt("pageSize", pageSize);
  json.AddString("orderBy", orderBy);
  auto data = json.AddObject("data");
  data->AddString("memberId", memberId);
  // The member's name is itself data: "convertStatus" with value 2 gives "convertStatus": 2 beside
  // "memberId".
  data->AddInt(filterName.c_str(), filterValue);
  return json.ToString();
}
