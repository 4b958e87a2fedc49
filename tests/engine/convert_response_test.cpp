/*
 * Feeds literal JSON bodies to the answer parsers and compares the fields they leave behind; for
 * requests it goes the other way, building a body and reading it back with cJSON. Two questions
 * are kept apart throughout: whether Parse accepts a body, and what the parsed object then says.
 * No server is involved, so each case rests on its literal alone.
 */
#include "engine/convert_response.h"

#include <cJSON.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/convert_record.h"
#include "engine/convert_request.h"

namespace {

TEST(ConvertResponseTest, EnvelopeSuccessAndMessage) {
  struct Case {
    const char* body;
    bool parses;
    bool success;
    const char* message;
  };
  // Parse tells whether the body is JSON, IsSuccess what it says: {} parses but is no success. The
  // key matches in any case and 1 counts as true, while the string "true" does not. An errorMsg
  // that is a number reads as empty.
  const Case cases[] = {
      {R"({"success":true,"errorMsg":"","timestamp":12})", true, true, ""},
      {R"({"SUCCESS":1})", true, true, ""},
      {R"({"success":0,"errorMsg":"余额"})", true, false, "余额"},
      {R"({"success":false,"errorMsg":42})", true, false, ""},
      {R"({"success":"true"})", true, false, ""},
      {R"({})", true, false, ""},
      {"<html>busy</html>", false, false, ""},
      {"", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    BaseResponse answer;
    EXPECT_EQ(answer.Parse(c.body), c.parses);
    EXPECT_EQ(answer.IsSuccess(), c.success);
    EXPECT_EQ(answer.GetErrorMsg(), c.message);
  }
}

TEST(ConvertResponseTest, UploadAndConvertDataMembers) {
  CUploadResponse upload;
  ASSERT_TRUE(upload.Parse(R"({"success":true,"data":{"FileId":123,"host":"https://c.example"}})"));
  // The number 123 is kept as text.
  EXPECT_EQ(upload.fileId, "123");
  EXPECT_EQ(upload.host, "https://c.example");

  CUploadResponse bare;
  // Parse returning true does not prove that an id arrived: without "data" the answer is still
  // accepted and fileId stays empty.
  EXPECT_TRUE(bare.Parse(R"({"success":true})"));
  EXPECT_TRUE(bare.fileId.empty());

  CConvertResponse convert;
  ASSERT_TRUE(convert.Parse(
      R"({"success":true,"data":{"convertStatus":3,"downloadUrl":"https://d/x.pdf","convertDuration":2.5}})"));
  EXPECT_EQ(convert.convertStatus, 3);
  EXPECT_EQ(convert.downloadUrl, "https://d/x.pdf");
  EXPECT_EQ(convert.convertDuration, "2.5");

  CConvertResponse missing;
  ASSERT_TRUE(missing.Parse(R"({"success":true,"data":{"convertStatus":"3"}})"));
  // A status sent as the string "3" is not converted; the field keeps 0.
  EXPECT_EQ(missing.convertStatus, 0);
}

TEST(ConvertResponseTest, PollStateNeedsNonEmptyRecords) {
  // Unlike an upload answer, a poll answer without a record fails to parse even when success is
  // true. Records given as an object fail too, although a status is inside.
  const char* failing[] = {
      R"({"success":true})",
      R"({"success":true,"data":{}})",
      R"({"success":true,"data":{"records":[]}})",
      R"({"success":true,"data":{"records":{"status":3}}})",
      "not json",
  };
  for (const char* body : failing) {
    CPollStateResponse state;
    EXPECT_FALSE(state.Parse(body)) << body;
  }
  CPollStateResponse state;
  ASSERT_TRUE(state.Parse(
      R"({"success":true,"data":{"records":[{"status":3,"targetFileUrl":"u1"},{"status":1}]}})"));
  // With several records the first one counts: 3 and "u1", not the 1 of the second.
  EXPECT_EQ(state.status, 3);
  EXPECT_EQ(state.targetFileUrl, "u1");
}

TEST(ConvertResponseTest, PayAnswers) {
  CPayResponse pay;
  ASSERT_TRUE(pay.Parse(
      R"({"convertprice":1.5,"balance":20.25,"bonus":3,"extraPoint":4,"packgePoint":5})"));
  // The body has no success member, yet the answer is a success; in BaseResponse a missing one
  // means false.
  EXPECT_TRUE(pay.IsSuccess());
  EXPECT_DOUBLE_EQ(pay.balance, 20.25);
  EXPECT_EQ(pay.packgePoint, 5);
  CPayResponse empty;
  EXPECT_TRUE(empty.Parse("{}"));  // missing amounts stay 0
  EXPECT_EQ(empty.balance, 0);
  EXPECT_FALSE(CPayResponse().Parse("{oops"));

  CPayEnoughResponse flags;
  ASSERT_TRUE(flags.Parse(
      R"({"resultflag":1,"viptimes":2,"donationtimes":3,"principalcost":1.25,"donationcost":0.5})"));
  // The sums join the two sources: 2 + 3 times, and 1.25 + 0.5 = 1.75 in cost.
  EXPECT_EQ(flags.GetTotalTimes(), 5);
  EXPECT_DOUBLE_EQ(flags.GetTotalCost(), 1.75);
  // Here a missing donationcost fails the whole parse instead of staying 0, and below so does a
  // resultflag sent as a string.
  EXPECT_FALSE(CPayEnoughResponse().Parse(
      R"({"resultflag":1,"viptimes":2,"donationtimes":3,"principalcost":1.25})"));
  EXPECT_FALSE(CPayEnoughResponse().Parse(
      R"({"resultflag":"1","viptimes":2,"donationtimes":3,"principalcost":1,"donationcost":0})"));
}

// The members of a convert body, in order.
std::vector<std::string> MemberNames(const std::string& json) {
  std::vector<std::string> names;
  cJSON* root = cJSON_Parse(json.c_str());
  // Text that does not parse gives an empty list. The root must be an object: array elements have
  // no name, and a null child->string cannot become a std::string.
  for (const cJSON* child = root ? root->child : nullptr; child; child = child->next) {
    names.emplace_back(child->string);
  }
  cJSON_Delete(root);
  return names;
}

TEST(ConvertRequestTest, OptionalMembersOnlyWhenTheySaySomething) {
  CConvertRequest plain;
  // A quote and brackets that would end the string and the body early if ToJson did not escape
  // them.
  plain.fileId = "7\"]}";
  // Equal start and end pages leave both out of the body; the range 1 to 3 further down puts them
  // in. Password, suffix and page count are likewise left out while unset.
  plain.startPage = plain.endPage = 2;
  std::string json;
  ASSERT_TRUE(plain.ToJson(json));
  EXPECT_EQ(MemberNames(json), (std::vector<std::string>{"fileId", "email", "balance", "bonus",
                                                         "packagePoint", "extraPoint"}));
  cJSON* root = cJSON_Parse(json.c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(cJSON_GetObjectItem(root, "fileId")->valuestring, "7\"]}");
  cJSON_Delete(root);

  CConvertRequest full;
  full.filePassword = "pw";
  full.startPage = 1;
  full.endPage = 3;
  full.suffix = ".docx";
  full.pages = 9;
  ASSERT_TRUE(full.ToJson(json));
  EXPECT_EQ(
      MemberNames(json),
      (std::vector<std::string>{"fileId", "email", "balance", "bonus", "packagePoint", "extraPoint",
                                "filePassword", "startPage", "endPage", "suffix", "pages"}));
}

TEST(ConvertRecordTest, ParsesRecordsAnswers) {
  std::vector<CConvertRecord> none;
  // None of these holds a record: an empty array, no array, no JSON, no text, and an object or
  // array where the other kind belongs.
  for (const char* body : {R"({"data":{"records":[]}})", R"({"data":{}})", "garbage", "",
                           R"({"data":{"records":{}}})", R"({"data":[1]})"}) {
    ParseConvertRecordValues(body, none);
  }
  EXPECT_TRUE(none.empty());

  std::vector<ConvertRecordPtr> records;
  // The records are taken although success is false. The three elements are a full record, a
  // sparse one and a bare number.
  ParseConvertRecords(
      R"({"success":false,"data":{"records":[
          {"id":123,"fileName":"报告.pdf","convertPath":"/srv/out/a/报告.docx","fileSize":10,
           "targetFileSize":20,"convertType":1,"convertStatus":3,"targetFileUrl":"https://x/y",
           "convertStartTime":"t0","convertFinishTime":"t1"},
          {"id":"abc","convertPath":"C:\\out\\b.pdf"},
          7]}})",
      records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]->id, "123");
  EXPECT_EQ(records[0]->fileName, L"报告.pdf");
  // Only the file name is kept of the server's path, whether it is split by slashes or, as in the
  // next record, by backslashes.
  EXPECT_EQ(records[0]->convertPath, L"报告.docx");
  EXPECT_EQ(records[0]->targetFileSize, 20);
  EXPECT_EQ(records[0]->convertStatus, 3);
  EXPECT_EQ(records[0]->convertFinishTime, L"t1");
  EXPECT_EQ(records[1]->convertPath, L"b.pdf");
  EXPECT_EQ(records[1]->convertStatus, 0);  // missing: a task list would resume it
  // The bare 7 still takes a place in the list, as a record with an empty id.
  EXPECT_TRUE(records[2]->id.empty());
}

TEST(ConvertRecordTest, QueryBodyMembersInOrder) {
  ConvertRecordsQuery query;
  query.pageSize = 2000;
  query.orderBy = "id desc";
  query.memberId = "m\"1";
  // The filter's name becomes a key of its own inside "data", next to memberId, with filterValue
  // as its number: "convertStatus": 3.
  query.filterName = "convertStatus";
  query.filterValue = 3;
  cJSON* root = cJSON_Parse(query.ToJson().c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(MemberNames(query.ToJson()),
            (std::vector<std::string>{"pageNum", "pageSize", "orderBy", "data"}));
  const cJSON* data = cJSON_GetObjectItem(root, "data");
  EXPECT_STREQ(cJSON_GetObjectItem(data, "memberId")->valuestring, "m\"1");
  EXPECT_EQ(cJSON_GetObjectItem(data, "convertStatus")->valueint, 3);
  EXPECT_EQ(cJSON_GetObjectItem(root, "pageSize")->valueint, 2000);
  cJSON_Delete(root);
}

}  // namespace
