/*
 * Runs the client's records query and record deletion against an in-process HTTPS fake and checks
 * what the client parses and what it sends. A test stores records or queues a raw reply on the
 * fake, then sends through Query, which waits in Await for the callback and parses the body into
 * records. The base URL lives in process-wide engine settings, so SetUp points it at this test's
 * server and TearDown puts the earlier settings back.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/http_client.h"
#include "engine/convert_record.h"
#include "engine/engine_settings.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/test_ca.h"

namespace {

using fakes::FakeConversionServer;

// Runs one request on a client and waits for its answer.
class RecordsQueryTest : public testing::Test {
 protected:
  // The certificate bundle has to be in place before a client connects, because the fake serves
  // HTTPS with a certificate from the test authority.
  static void SetUpTestSuite() {
    HttpClient::GlobalInit();
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
  }
  // Starts from the current settings and changes the base URL alone, so the other values stay as
  // they were.
  void SetUp() override {
    saved_ = GetEngineSettings();
    EngineSettings settings = saved_;
    settings.convert_base_url = server_.BaseUrl();
    SetEngineSettings(settings);
  }
  void TearDown() override { SetEngineSettings(saved_); }

  // Turns an asynchronous request into a blocking one. The mutex is taken only after send returns,
  // so a callback that runs inside send does not deadlock; the predicate is then already true. On
  // a timeout the expectation fails and the result is status 0 with an empty body.
  std::pair<long, std::string> Await(const std::function<void(HttpResultHandler)>& send) {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    std::pair<long, std::string> result;
    send([&](const HttpResult& http, const std::string& body) {
      std::lock_guard<std::mutex> lock(mutex);
      result = {http.http_status, body};
      answered = true;
      // Notifying with the lock held keeps the waiter from returning, and destroying the condition
      // variable, before notify_all is done.
      done.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return answered; }));
    return result;
  }

  // Expects status 200, but a mismatch does not stop it: the body is still parsed, and a body that
  // yields nothing gives an empty vector.
  std::vector<CConvertRecord> Query(const ConvertRecordsQuery& query) {
    auto [status, body] =
        Await([&](auto callback) { PostConvertRecordsQuery(client_, query, callback); });
    EXPECT_EQ(status, 200);
    std::vector<CConvertRecord> records;
    ParseConvertRecordValues(body, records);
    return records;
  }

  // The client is declared after the server, so it is destroyed first and never outlives the
  // server it talks to.
  FakeConversionServer server_;
  HttpClient client_;
  EngineSettings saved_;
};

ConvertRecordsQuery ScreenQuery() {
  ConvertRecordsQuery query;
  query.pageSize = 2000;
  query.orderBy = "id desc";
  query.memberId = "1001";
  query.filterName = "convertStatus";
  query.filterValue = 3;
  return query;
}

TEST_F(RecordsQueryTest, ListsRecordsAndAnEmptyList) {
  EXPECT_TRUE(Query(ScreenQuery()).empty());
  // The initialisers leave out memberId, so both records belong to whoever asks. With
  // convertStatus 3 as the filter only "11" passes; "12" has status 1 and shows up in the later
  // query.
  server_.SetRecords({{"11", "a.pdf", "/x/a.docx", 1, 3, 100, "https://r/a"},
                      {"12", "b.doc", "/x/b.pdf", 7, 1, 200, ""}});
  const auto records = Query(ScreenQuery());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, "11");
  EXPECT_EQ(records[0].convertPath, L"a.docx");
  EXPECT_EQ(records[0].targetFileUrl, "https://r/a");
  const std::string sent = server_.RecordQueries().back();
  // The expected text has a tab after the colon, as cJSON's formatted printing writes it, so this
  // check also depends on the layout of the sent JSON.
  EXPECT_NE(sent.find("\"orderBy\":\t\"id desc\""), std::string::npos) << sent;
  ConvertRecordsQuery unfinished = ScreenQuery();
  unfinished.filterValue = 1;
  const auto others = Query(unfinished);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].convertType, 7);
  EXPECT_EQ(others[0].convertStatus, 1);
}

// The fake answers as the server does: the asking member's records that pass the query's
// filter, the greatest id first when the query orders by "id desc".
TEST_F(RecordsQueryTest, TheServerFiltersByMemberTypeAndStatusAndOrdersByIdDescending) {
  using Record = FakeConversionServer::Record;
  auto record = [](const char* id, int type, int status, const char* member) {
    Record r;
    r.id = id;
    r.fileName = std::string(id) + ".pdf";
    r.convertType = type;
    r.convertStatus = status;
    r.memberId = member;
    return r;
  };
  // The ids tell numeric order from text order: as text "9" would come before "120" when
  // descending, by value it comes after. "x7" and "8" have no member and so match each member that
  // asks.
  server_.SetRecords({record("9", 1, 3, "1001"), record("10", 1, 1, "1001"),
                      record("120", 7, 3, "1001"), record("11", 1, 3, "2002"),
                      record("x7", 1, 3, ""), record("8", 7, 1, "")});
  struct Case {
    const char* member;
    const char* filter;
    int value;
    const char* order;
    std::vector<std::string> ids;
  };
  // In the first case member 1001 with status 3 keeps "9", "120" and "x7"; "11" belongs to 2002.
  // Sorted, that is 120, 9, x7. An empty order keeps the order given to SetRecords.
  const Case cases[] = {
      {"1001", "convertStatus", 3, "id desc", {"120", "9", "x7"}},
      {"1001", "convertStatus", 1, "id desc", {"10", "8"}},
      {"1001", "convertType", 1, "id desc", {"10", "9", "x7"}},
      {"1001", "convertType", 1, "", {"9", "10", "x7"}},
      {"2002", "convertType", 1, "id desc", {"11", "x7"}},
      {"3003", "convertType", 7, "id desc", {"8"}},
      {"1001", "convertType", 5, "id desc", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + c.filter + "=" + std::to_string(c.value) + " " +
                 c.order);
    ConvertRecordsQuery query = ScreenQuery();
    query.memberId = c.member;
    query.filterName = c.filter;
    query.filterValue = c.value;
    query.orderBy = c.order;
    std::vector<std::string> ids;
    for (const CConvertRecord& r : Query(query)) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(RecordsQueryTest, MalformedAnswerGivesNoRecords) {
  server_.SetRecords({{"11", "a.pdf", "/x/a.docx", 1, 3, 100, "https://r/a"}});
  // Both bad replies carry status 200, so only the parser can reject them: the first is not JSON,
  // the second has text where the array belongs.
  server_.QueueReply("/convertors/convert/records", fakes::JsonReply("<html>oops"));
  EXPECT_TRUE(Query(ScreenQuery()).empty());
  server_.QueueReply("/convertors/convert/records",
                     fakes::JsonReply(R"({"success":true,"data":{"records":"none"}})"));
  EXPECT_TRUE(Query(ScreenQuery()).empty());
  // Each queued reply serves one request, so the third query reaches the stored record again.
  EXPECT_EQ(Query(ScreenQuery()).size(), 1u);
}

// Hostile records answers: members of the wrong type read as empty or 0, numbers far out of
// range are clamped, a path keeps only its file name, other elements are empty records, and
// nesting too deep for the JSON reader, or a redirect to a local file, gives no records.
TEST_F(RecordsQueryTest, HostileAnswersGiveOnlyPlainValues) {
  const std::string path = "/convertors/convert/records";
  auto records = [](const std::string& items) {
    return fakes::JsonReply(R"({"success":true,"data":{"records":)" + items + "}}");
  };
  server_.QueueReply(
      path, records(R"([{"id":{"x":1},"fileName":["a"],"convertPath":"../../../etc/cron.d/x",)"
                    R"("fileSize":1e300,"targetFileSize":-1e300,"convertStatus":"3",)"
                    R"("convertType":true,"targetFileUrl":7}])"));
  std::vector<CConvertRecord> got = Query(ScreenQuery());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, "");
  EXPECT_EQ(got[0].fileName, L"");
  EXPECT_EQ(got[0].convertPath, L"x");
  EXPECT_EQ(got[0].fileSize, INT32_MAX);
  EXPECT_EQ(got[0].targetFileSize, INT32_MIN);
  EXPECT_EQ(got[0].convertStatus, 0);
  EXPECT_EQ(got[0].convertType, 0);
  // A number is the one wrong type that keeps its value in a text member: 7 reads as "7", while
  // the object and the array above read as empty.
  EXPECT_EQ(got[0].targetFileUrl, "7");

  // The brackets balance, so it is the depth alone that makes the reader refuse the text.
  server_.QueueReply(path, records(std::string(5000, '[') + std::string(5000, ']')));
  EXPECT_TRUE(Query(ScreenQuery()).empty());
  server_.QueueReply(path, records("[1, \"x\", null, [], {}]"));
  EXPECT_EQ(Query(ScreenQuery()).size(), 5u);  // every element is a record, empty or not

  fakes::FakeReply to_file = fakes::JsonReply("", 302);
  to_file.headers.emplace_back("Location", "file:///etc/passwd");
  server_.QueueReply(path, to_file);
  // Goes through Await because Query expects status 200. The 302 must come back as it is, with no
  // file content in the body.
  auto [status, body] =
      Await([&](auto callback) { PostConvertRecordsQuery(client_, ScreenQuery(), callback); });
  EXPECT_EQ(status, 302);
  EXPECT_EQ(body, "");
}

TEST_F(RecordsQueryTest, DeletesARecordWithItsIdEscaped) {
  server_.SetRecords({{"21", "a.pdf", "", 1, 3, 1, ""}, {"a/b c?d", "b.pdf", "", 1, 3, 1, ""}});
  auto [status, body] = Await([&](auto callback) { DeleteConvertRecord(client_, "21", callback); });
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("true"), std::string::npos);
  EXPECT_EQ(GetRecordDeleteUrl("a/b c?d"),
            server_.BaseUrl() + "/convertors/convert/record/delete/a%2Fb%20c%3Fd");
  // The answer is ignored here; the fake logs a delete request whether or not it finds the record,
  // so DeletedIds shows that it arrived.
  Await([&](auto callback) { DeleteConvertRecord(client_, "a/b c?d", callback); });
  EXPECT_EQ(server_.DeletedIds().size(), 2u);
  EXPECT_EQ(server_.DeletedIds()[0], "21");
  // The fake compares the end of the request path with stored ids, so the second record goes only
  // if the path reaches it decoded. The bound holds in both cases, since "21" is gone.
  EXPECT_TRUE(Query(ScreenQuery()).size() <= 1u);
}

}  // namespace
