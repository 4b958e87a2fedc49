/*
 * Drives HttpClient and HttpGetAsync against fake servers on this machine, then checks what the
 * handlers got, what the servers saw and which files were left. Requests are queued on the test
 * thread and answered on a worker, so a test passes in a handler, waits for it and only then reads
 * the outcome. The CA bundle, timeouts, deadlines and answer cap belong to the whole process:
 * SetUpTestSuite sets them once, and a test that changes them must put them back. The
 * settings-file test has to come before the others, because it needs the first use of those
 * settings.
 */
#include "core/http_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "core/app_config.h"
#include "fakes/fake_http_server.h"
#include "fakes/loopback.h"
#include "fakes/test_ca.h"
#include "support/test_env.h"

namespace {

using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeReply;
namespace fs = std::filesystem;

// Longer than the 10-second connect and stall limits used here, so a transfer that runs into one
// of them reports its failure before the test gives up waiting.
constexpr auto kWait = 20s;

// What one callback delivered, and a way to wait for it.
struct Outcome {
  // Guards the fields below, which the handler fills on the worker thread. After a successful Wait
  // the tests read them without the lock, which relies on no second callback arriving.
  std::mutex mutex;
  std::condition_variable cv;
  // A count and not a flag, so that tests of cancelling can show that it stayed at zero.
  int calls = 0;
  // Holds HttpResult::code(): the HTTP status if one arrived, else the libcurl error number.
  int code = 0;
  std::string body;
  std::wstring path;
  std::thread::id thread;

  // The handler keeps a pointer to this object, so the object must live until the callback has run
  // or can no longer run.
  HttpResultHandler Result() {
    return [this](const HttpResult& r, const std::string& b) { Set(r.code(), b, L""); };
  }
  HttpDownloadHandler Downloaded() {
    return [this](const HttpResult& r, const std::string& b, const std::wstring& p) {
      Set(r.code(), b, p);
    };
  }
  void Set(int c, const std::string& b, const std::wstring& p) {
    std::lock_guard lock(mutex);
    ++calls;
    code = c;
    body = b;
    path = p;
    thread = std::this_thread::get_id();
    cv.notify_all();
  }
  // The condition looks at the count, so a callback that came before this call is not missed. The
  // result is false when the time runs out.
  bool Wait() {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, kWait, [&] { return calls > 0; });
  }
  int Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

// A directory is listed in no fixed order, so the names are sorted to compare with a fixed list.
std::vector<std::string> FolderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

FakeReply Text(std::string body, int status = 200, std::string type = "text/plain") {
  FakeReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(type);
  return reply;
}

// Runs first in this binary: the transfer settings are read from the settings file once,
// at their first use.
TEST(HttpSettingsTest, CaBundleComesFromTheSettingsFile) {
  ASSERT_TRUE(HttpGlobalInit());
  // The cap of 7 bytes splits the two answers below: "trusted" has 7 and passes, "too long" has 8
  // and fails. The bundle has to name the test CA, or the https requests would fail before the cap
  // matters.
  testenv::WriteFile(std::getenv("KELMORIA_CONFIG"),
                     "[http]\nca_bundle=" + fakes::TestCa::Get().ca_file().string() +
                         "\nconnect_timeout=10\nstall_timeout=10\nmax_answer_bytes=7\n");
  utils::AppConfig::Reload();
  FakeHttpServer https(FakeHttpServer::Scheme::kHttps);
  https.SetReply("/hello", Text("trusted"));
  https.SetReply("/long", Text("too long"));
  HttpClient client;
  Outcome out;
  client.Get(https.Url("/hello"), out.Result());
  ASSERT_TRUE(out.Wait());
  EXPECT_EQ(out.code, 200);
  EXPECT_EQ(out.body, "trusted");
  // Outcome keeps just the single number of code(), which would be the status here. The whole
  // result is stored to reach curl_code.
  std::optional<HttpResult> long_answer;
  std::mutex mutex;
  std::condition_variable cv;
  client.Get(https.Url("/long"), [&](const HttpResult& result, const std::string&) {
    std::lock_guard lock(mutex);
    long_answer = result;
    cv.notify_all();
  });
  std::unique_lock lock(mutex);
  ASSERT_TRUE(cv.wait_for(lock, kWait, [&] { return long_answer.has_value(); }));
  EXPECT_EQ(long_answer->curl_code, kHttpAnswerTooLarge);
}

class HttpClientTest : public ::testing::Test {
 protected:
  // Runs once before the first test of this suite and replaces the values taken from the settings
  // file, among them the cap of 7 bytes. The new cap is 16 * 1024 * 1024 = 16777216 bytes.
  static void SetUpTestSuite() {
    ASSERT_TRUE(HttpGlobalInit());
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
    HttpClient::SetTimeouts(10, 10);
    HttpClient::SetDeadlines(60, 7200);
    HttpClient::SetMaxAnswerBytes(int64_t{16} * 1024 * 1024);
  }

  // Makes a folder and points dir_ at it, so later checks look at the latest one. The closing
  // slash matters: it makes Download choose a name inside the folder, while a path without it
  // names the target file itself.
  std::wstring Folder() {
    dir_ = testenv::MakeDir("dl");
    return dir_.wstring() + L"/";
  }

  FakeHttpServer http_;
  FakeHttpServer https_{FakeHttpServer::Scheme::kHttps};
  fs::path dir_;
};

TEST_F(HttpClientTest, GetOverHttpsDeliversStatusAndBodyOnTheWorker) {
  https_.SetReply("/hello", Text("héllo"));
  HttpClient client;
  Outcome out;
  client.Get(https_.Url("/hello?a=1"), out.Result());
  ASSERT_TRUE(out.Wait());
  EXPECT_EQ(out.code, 200);
  EXPECT_EQ(out.body, "héllo");
  // The handler runs on another thread than the one that asked, so handlers must lock whatever
  // they share with the test.
  EXPECT_NE(out.thread, std::this_thread::get_id());
  auto requests = https_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/hello?a=1");
}

TEST_F(HttpClientTest, ErrorStatusesCarryTheErrorBody) {
  http_.SetReply("/boom", Text("{\"error\":1}", 500, "application/json"));
  HttpClient client;
  // No reply is set for /missing, so the first row gets the fake server's own 404 page.
  for (auto [path, code, body] :
       {std::tuple{"/missing", 404, "<html><body>not found</body></html>"},
        std::tuple{"/boom", 500, "{\"error\":1}"}}) {
    Outcome out;
    client.Get(http_.Url(path), out.Result());
    ASSERT_TRUE(out.Wait()) << path;
    EXPECT_EQ(out.code, code) << path;
    EXPECT_EQ(out.body, body) << path;
  }
}

TEST_F(HttpClientTest, TransportFailuresReportLibcurlCodes) {
  // A label longer than 63 characters fails in the resolver itself, without a query.
  std::string unresolvable = "http://" + std::string(70, 'a') + ".invalid/x";
  std::string refused = "http://127.0.0.1:" + std::to_string(fakes::ClosedLoopbackPort()) + "/x";
  HttpClient client;
  // The numbers are libcurl's codes for a host that cannot be resolved and a connection that
  // cannot be made. No status arrived in either case, so code() gives the libcurl number.
  for (auto [url, code] : {std::pair{unresolvable, 6}, std::pair{refused, 7}}) {
    Outcome out;
    client.Get(url, out.Result());
    ASSERT_TRUE(out.Wait()) << url;
    EXPECT_EQ(out.code, code) << url;
    EXPECT_EQ(out.body, "") << url;
  }
}

// The handler form keeps the answer's status and the transfer's result apart: an answer of
// 200 whose body was cut is no success, though its single number is 200.
TEST_F(HttpClientTest, TheResultKeepsTheStatusAndTheTransferApart) {
  http_.SetReply("/ok", Text("fine"));
  http_.SetReply("/missing", Text("no", 404));
  FakeReply cut = Text(std::string(5000, 'x'));
  // The body breaks off after 10 of its 5000 bytes, when the client already has the status 200.
  cut.cut_after = 10;
  http_.SetReply("/cut", cut);
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(fakes::ClosedLoopbackPort()) + "/x";
  struct Case {
    std::string url;
    long status;
    int curl_code;
    bool ok;
    // The status wins whenever there is one. The cut answer therefore gives 200 although its
    // transfer failed with CURLE_PARTIAL_FILE, and only ok() tells it from a success.
    int code;
    std::string body;
  };
  const Case cases[] = {
      {http_.Url("/ok"), 200, CURLE_OK, true, 200, "fine"},
      {http_.Url("/missing"), 404, CURLE_OK, false, 404, "no"},
      {http_.Url("/cut"), 200, CURLE_PARTIAL_FILE, false, 200, ""},
      {refused, 0, CURLE_COULDNT_CONNECT, false, CURLE_COULDNT_CONNECT, ""},
  };
  HttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::pair<HttpResult, std::string>> got;
    client.Get(c.url, [&](const HttpResult& result, const std::string& body) {
      std::lock_guard lock(mutex);
      got.emplace(result, body);
      cv.notify_all();
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, kWait, [&] { return got.has_value(); }));
    EXPECT_EQ(got->first.http_status, c.status);
    EXPECT_EQ(got->first.curl_code, c.curl_code);
    EXPECT_EQ(got->first.ok(), c.ok);
    // An answer counts as received once a status has arrived, whatever its value and however the
    // transfer ended.
    EXPECT_EQ(got->first.answered(), c.status != 0);
    EXPECT_EQ(got->first.code(), c.code);
    EXPECT_EQ(got->second, c.body);
  }
}

TEST_F(HttpClientTest, UntrustedCertificateIsRefused) {
  https_.SetReply("/hello", Text("secret"));
  fs::path other = testenv::MakeDir("ca") / "other.pem";
  testenv::WriteFile(other, "");  // trusts nothing
  HttpClient::SetCaBundle(other.string());
  HttpClient client;
  Outcome out;
  client.Get(https_.Url("/hello"), out.Result());
  ASSERT_TRUE(out.Wait());
  // The bundle is shared by the process and SetUpTestSuite does not run again, so without this
  // line the later https tests would refuse the fake server.
  HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
  EXPECT_TRUE(out.code == 60 || out.code == 77) << out.code;  // peer verification / CA file
  EXPECT_EQ(out.body, "");
  // The TLS handshake fails before the request is sent, so the server has nothing to count.
  EXPECT_EQ(https_.RequestCount(), 0u);
}

TEST_F(HttpClientTest, RequestsRunInOrderOneAfterAnother) {
  http_.SetReply("/a", Text("A"));
  http_.SetReply("/b", Text("B"));
  HttpClient client;
  std::vector<std::string> order;
  size_t seen_by_first = 0;
  Outcome last;
  // The count is taken inside the first handler. A value of 1 shows that the second request waits
  // for this handler to return, not merely for the first answer.
  client.Get(http_.Url("/a"), [&](const HttpResult&, const std::string& body) {
    seen_by_first = http_.RequestCount();  // the second request is not sent yet
    order.push_back(body);
  });
  client.Get(http_.Url("/b"), [&](const HttpResult& result, const std::string& body) {
    order.push_back(body);
    last.Set(result.code(), body, L"");
  });
  ASSERT_TRUE(last.Wait());
  EXPECT_EQ(seen_by_first, 1u);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));
}

TEST_F(HttpClientTest, PostJsonSendsTheTextAsJson) {
  http_.SetReply("/api", Text("{\"ok\":true}", 200, "application/json"));
  HttpClient client;
  Outcome out;
  client.PostJson(http_.Url("/api"), "{\"name\":\"文件\"}", out.Result());
  ASSERT_TRUE(out.Wait());
  EXPECT_EQ(out.code, 200);
  EXPECT_EQ(out.body, "{\"ok\":true}");
  auto requests = http_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, "{\"name\":\"文件\"}");
}

TEST_F(HttpClientTest, UploadSendsFieldsThenTheFileAndReportsUploadProgress) {
  https_.SetReply("/upload", Text("{\"code\":0}", 200, "application/json"));
  fs::path source = testenv::MakeDir("up") / "input.docx";
  std::string content = FakeHttpServer::PatternBytes(300 * 1024);
  testenv::WriteFile(source, content);

  HttpClient client;
  Outcome out;
  std::mutex progress_mutex;
  std::vector<std::pair<int64_t, int64_t>> progress;
  client.Upload(
      https_.Url("/upload"), source.wstring(), "报告.docx", {{"userId", "42"}, {"sign", "abc"}},
      [&](int64_t total, int64_t done) {
        std::lock_guard lock(progress_mutex);
        progress.emplace_back(total, done);
      },
      out.Result());
  ASSERT_TRUE(out.Wait());
  EXPECT_EQ(out.code, 200);
  EXPECT_EQ(out.body, "{\"code\":0}");

  auto requests = https_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& parts = requests[0].parts;
  // Two fields and one file: the fields come first, in the order given, and the file is the last
  // part.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "userId");
  EXPECT_EQ(parts[0].content, "42");
  EXPECT_EQ(parts[0].content_type, "application/text");
  EXPECT_EQ(parts[1].name, "sign");
  EXPECT_EQ(parts[2].name, "file");
  // The name sent is the one passed by the caller, not input.docx from the disk.
  EXPECT_EQ(parts[2].filename, "报告.docx");
  EXPECT_EQ(parts[2].content_type, "application/binary");
  // Comparing inside EXPECT_TRUE keeps a failure from printing 300 KB of content twice.
  EXPECT_TRUE(parts[2].content == content);

  std::lock_guard lock(progress_mutex);
  ASSERT_FALSE(progress.empty());
  auto [total, done] = progress.back();
  // The total covers the whole multipart body, with the fields and the part headers, so it exceeds
  // the size of the file.
  EXPECT_GT(total, static_cast<int64_t>(content.size()));
  EXPECT_EQ(done, total);
}

TEST_F(HttpClientTest, UploadOfAMissingFileFailsWithoutARequest) {
  HttpClient client;
  Outcome out;
  // The call itself does not fail for a missing file; the error reaches the handler like that of a
  // transfer.
  client.Upload(http_.Url("/upload"), L"/nonexistent/file.pdf", "file.pdf", {}, nullptr,
                out.Result());
  ASSERT_TRUE(out.Wait());
  EXPECT_EQ(out.code, 26);  // read error
  EXPECT_EQ(http_.RequestCount(), 0u);
}

// One row of the naming rule. The last part of the URL wins, query text included, even over a
// header. The header counts when the URL ends in a slash, and "download" is used when neither
// gives a usable name. Folder parts are cut off first, so ../../escape.txt becomes escape.txt.
struct NameCase {
  const char* url_path;
  const char* disposition;  // Content-Disposition header, or null
  const char* expected;
};

TEST_F(HttpClientTest, DownloadIntoAFolderNamesTheFileSafely) {
  const NameCase cases[] = {
      {"/files/name.pdf", nullptr, "name.pdf"},
      {"/files/name.pdf?id=7&x=1", nullptr, "name.pdf?id=7&x=1"},
      {"/files/name.pdf", "attachment; filename=\"other.pdf\"", "name.pdf"},
      {"/files/", "attachment; filename=\"Report 1.PDF\"; size=3", "Report 1.PDF"},
      {"/files/", "attachment; filename=Plain.DOC", "Plain.DOC"},
      {"/files/", "attachment; FILENAME=\"MiXed.Docx\"", "MiXed.Docx"},
      {"/files/", "attachment; filename=\"../../escape.txt\"", "escape.txt"},
      {"/files/", "attachment; filename=\"..\\..\\win.txt\"", "win.txt"},
      {"/files/", "attachment; filename=\"..\"", "download"},
      {"/files/", nullptr, "download"},
  };
  HttpClient client;
  for (const auto& c : cases) {
    FakeReply reply = Text("payload", 200, "application/octet-stream");
    if (c.disposition) reply.headers.emplace_back("Content-Disposition", c.disposition);
    // Both paths get the same reply, since a row asks for one or the other.
    http_.SetReply("/files/name.pdf", reply);
    http_.SetReply("/files/", reply);
    // A new folder per row lets the check below expect exactly one entry.
    std::wstring folder = Folder();
    Outcome out;
    std::atomic<int> progress_calls{0};
    client.Download(
        http_.Url(c.url_path), folder, [&](int64_t, int64_t) { ++progress_calls; },
        out.Downloaded());
    ASSERT_TRUE(out.Wait()) << c.url_path;
    EXPECT_EQ(out.code, 200) << c.url_path;
    EXPECT_EQ(out.body, "");
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{c.expected}) << c.url_path;
    EXPECT_EQ(out.path, folder + fs::path(c.expected).wstring());
    EXPECT_EQ(testenv::ReadFile(dir_ / c.expected), "payload");
    EXPECT_GT(progress_calls.load(), 0);
  }
}

TEST_F(HttpClientTest, DownloadIntoAFolderKeepsAnExistingFileOfTheName) {
  FakeReply reply = Text("payload", 200, "application/octet-stream");
  reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"Result.pdf\"");
  http_.SetReply("/files/", reply);
  const std::wstring folder = Folder();
  testenv::WriteFile(dir_ / "Result.pdf", "mine");
  testenv::WriteFile(dir_ / "Result(1).pdf", "mine too");
  HttpClient client;
  // The names without a number and with 1 are taken, so the first round gets 2. That file then
  // exists, and the second round gets 3.
  for (const char* expected : {"Result(2).pdf", "Result(3).pdf"}) {
    Outcome out;
    client.Download(http_.Url("/files/"), folder, nullptr, out.Downloaded());
    ASSERT_TRUE(out.Wait());
    EXPECT_EQ(out.code, 200);
    EXPECT_EQ(out.path, folder + fs::path(expected).wstring());
    EXPECT_EQ(testenv::ReadFile(dir_ / expected), "payload");
  }
  EXPECT_EQ(testenv::ReadFile(dir_ / "Result.pdf"), "mine");
  EXPECT_EQ(testenv::ReadFile(dir_ / "Result(1).pdf"), "mine too");
  // The two files from before and the two downloads, with no temporary file among them.
  EXPECT_EQ(FolderEntries(dir_).size(), 4u);
}

TEST_F(HttpClientTest, DownloadToAFilePathReplacesThatFile) {
  http_.SetReply("/big", [] {
    FakeReply reply;
    // 3 * 1024 * 1024 + 17 = 3145745 bytes. The odd remainder makes the last block a short one.
    reply.generated_size = 3 * 1024 * 1024 + 17;
    reply.content_type = "application/pdf";
    return reply;
  }());
  std::wstring folder = Folder();
  testenv::WriteFile(dir_ / "out.pdf", "old content that is longer than nothing");
  HttpClient client;
  Outcome out;
  int64_t last_total = 0;
  int64_t last_done = 0;
  client.Download(
      http_.Url("/big"), folder + L"out.pdf",
      [&](int64_t total, int64_t done) {
        last_total = total;
        last_done = done;
      },
      out.Downloaded());
  ASSERT_TRUE(out.Wait());
  EXPECT_EQ(out.code, 200);
  EXPECT_EQ(out.path, folder + L"out.pdf");
  EXPECT_TRUE(testenv::ReadFile(dir_ / "out.pdf") ==
              FakeHttpServer::PatternBytes(3 * 1024 * 1024 + 17));
  EXPECT_EQ(last_total, 3 * 1024 * 1024 + 17);
  // The last progress report has to show the full size, or a progress display would stop short of
  // the end.
  EXPECT_EQ(last_done, last_total);
}

TEST_F(HttpClientTest, DownloadThatIsNotAFileWritesNothing) {
  struct Case {
    // A JSON answer is handed over as a body even with status 200, and so is an error status of
    // another type. In these cases the path is empty and the folder stays untouched.
    FakeReply reply;
    int code;
    std::string body;
  } cases[] = {
      {Text("{\"code\":3,\"msg\":\"expired\"}", 200, "application/json; charset=utf-8"), 200,
       "{\"code\":3,\"msg\":\"expired\"}"},
      {Text("<html>gone</html>", 404, "text/html"), 404, "<html>gone</html>"},
      {Text("oops", 500), 500, "oops"},
  };
  HttpClient client;
  for (auto& c : cases) {
    http_.SetReply("/file.pdf", c.reply);
    std::wstring folder = Folder();
    Outcome out;
    client.Download(http_.Url("/file.pdf"), folder, nullptr, out.Downloaded());
    ASSERT_TRUE(out.Wait());
    EXPECT_EQ(out.code, c.code);
    EXPECT_EQ(out.body, c.body);
    EXPECT_EQ(out.path, L"");
    EXPECT_TRUE(FolderEntries(dir_).empty());
  }
}

TEST_F(HttpClientTest, BodyCutShortLeavesNoFile) {
  FakeReply reply = Text(std::string(100000, 'x'), 200, "application/pdf");
  // The connection ends after 40000 of 100000 bytes. The download and the plain request share this
  // reply, to show that both drop the part they received.
  reply.cut_after = 40000;
  http_.SetReply("/file.pdf", reply);
  http_.SetReply("/page", reply);
  std::wstring folder = Folder();
  HttpClient client;
  Outcome download;
  client.Download(http_.Url("/file.pdf"), folder, nullptr, download.Downloaded());
  Outcome get;
  client.Get(http_.Url("/page"), get.Result());
  ASSERT_TRUE(download.Wait());
  ASSERT_TRUE(get.Wait());
  // The status came before the failure: it wins, with nothing delivered.
  EXPECT_EQ(download.code, 200);
  EXPECT_EQ(download.path, L"");
  EXPECT_TRUE(FolderEntries(dir_).empty());
  EXPECT_EQ(get.code, 200);
  EXPECT_EQ(get.body, "");
}

TEST_F(HttpClientTest, StalledTransferFailsAfterTheStallTimeout) {
  // The stall limit drops to 1 second while the connect limit stays at 10. The server sends 1000
  // bytes and then falls silent without closing, so nothing but this limit ends the transfer.
  HttpClient::SetTimeouts(10, 1);
  FakeReply reply = Text(std::string(100000, 'x'), 200, "application/pdf");
  reply.stall_after = 1000;
  http_.SetReply("/slow.pdf", reply);
  std::wstring folder = Folder();
  HttpClient client;
  Outcome out;
  client.Download(http_.Url("/slow.pdf"), folder, nullptr, out.Downloaded());
  ASSERT_TRUE(out.Wait());
  HttpClient::SetTimeouts(10, 10);
  // The status had arrived before the silence, so the number is 200. The empty path is what tells
  // the caller that there is no file.
  EXPECT_EQ(out.code, 200);
  EXPECT_EQ(out.path, L"");
  EXPECT_TRUE(FolderEntries(dir_).empty());
}

TEST_F(HttpClientTest, CancelDuringDownloadDeliversNothingAndRemovesThePartialFile) {
  FakeReply reply = Text(std::string(200000, 'x'), 200, "application/pdf");
  reply.stall_after = 50000;
  http_.SetReply("/file.pdf", reply);
  http_.SetReply("/after", Text("after"));
  std::wstring folder = Folder();
  HttpClient client;
  Outcome cancelled;
  client.Download(http_.Url("/file.pdf"), folder, nullptr, cancelled.Downloaded());
  // Waits until the server has sent its 50000 bytes and stopped, so that the cancel hits a
  // transfer in progress and not one still queued.
  ASSERT_TRUE(http_.WaitForStall(kWait));
  // Cancelling ends the present requests but not the client, which takes the next one below.
  client.Cancel();
  // The next request on the same worker runs only after the cancelled one has ended.
  Outcome after;
  client.Get(http_.Url("/after"), after.Result());
  ASSERT_TRUE(after.Wait());
  EXPECT_EQ(after.body, "after");
  // No callback comes for a cancelled request, not even one with an error, so a caller must not
  // wait for it.
  EXPECT_EQ(cancelled.Calls(), 0);
  EXPECT_TRUE(FolderEntries(dir_).empty());
}

TEST_F(HttpClientTest, DestroyingTheClientStopsItsRequestsWithoutCallbacks) {
  FakeReply reply = Text(std::string(200000, 'x'));
  reply.stall_after = 10;
  http_.SetReply("/stall", reply);
  http_.SetReply("/next", Text("next"));
  Outcome running;
  Outcome queued;
  {
    // The inner block destroys the client with one request running and one queued. The two Outcome
    // objects are declared outside it, so they outlive the handlers that point to them.
    HttpClient client;
    client.Get(http_.Url("/stall"), running.Result());
    client.Get(http_.Url("/next"), queued.Result());
    ASSERT_TRUE(http_.WaitForStall(kWait));
  }
  EXPECT_EQ(running.Calls(), 0);
  EXPECT_EQ(queued.Calls(), 0);
  // The count of 1 is the stalled request; the queued one was dropped without being sent.
  EXPECT_EQ(http_.RequestCount(), 1u);
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyToHttp) {
  http_.SetReply("/moved", [] {
    FakeReply reply = Text("", 302);
    reply.headers.emplace_back("Location", "/target");
    return reply;
  }());
  http_.SetReply("/target", Text("arrived"));
  http_.SetReply("/to-file", [] {
    FakeReply reply = Text("", 302);
    reply.headers.emplace_back("Location", "file:///etc/passwd");
    return reply;
  }());
  HttpClient client;
  Outcome followed;
  client.Get(http_.Url("/moved"), followed.Result());
  Outcome refused;
  client.Get(http_.Url("/to-file"), refused.Result());
  ASSERT_TRUE(followed.Wait());
  ASSERT_TRUE(refused.Wait());
  EXPECT_EQ(followed.code, 200);
  EXPECT_EQ(followed.body, "arrived");
  // A refused redirect reports its own status, 302, since that is the last answer received.
  EXPECT_EQ(refused.code, 302);
  EXPECT_EQ(refused.body, "");
}

TEST_F(HttpClientTest, DebugProxyCarriesEveryRequest) {
  FakeHttpServer proxy;
  // The reply for "*" serves whatever path is asked for, as the proxy receives whole URLs.
  proxy.SetReply("*", Text("via proxy"));
  EnableDebugProxy(proxy.port());
  HttpClient client;
  Outcome out;
  // Names under .invalid do not resolve, so an answer can come only through the proxy.
  client.Get("http://kelmoria.invalid/status?x=1", out.Result());
  ASSERT_TRUE(out.Wait());
  // The proxy setting reaches clients in the whole process, so it is switched off before the
  // checks.
  DisableDebugProxy();
  EXPECT_EQ(out.code, 200);
  EXPECT_EQ(out.body, "via proxy");
  auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // A proxy is sent the full URL as the target, where a direct request carries the path and query
  // alone.
  EXPECT_EQ(requests[0].target, "http://kelmoria.invalid/status?x=1");
}

TEST_F(HttpClientTest, AnOwnersRequestsAreCancelledWhenItsSubscriptionGoesAndNoOtherOwners) {
  FakeReply stalled = Text(std::string(100000, 'x'));
  stalled.stall_after = 10;
  http_.SetReply("/slow", stalled);
  http_.SetReply("/fast", Text("fast"));
  // The addresses of these two integers serve as owner keys; their values are not used.
  int owner_a = 0;
  int owner_b = 0;
  Outcome a;
  Outcome b;
  {
    // The subscription ends with this block and cancels what owner A still has running. The
    // request of owner B starts inside the block and has to survive its end.
    utils::Subscription requests_of_a = CancelHttpRequestsWhenGone(&owner_a);
    HttpGetAsync(&owner_a, http_.Url("/slow"), a.Result());
    ASSERT_TRUE(http_.WaitForStall(kWait));
    HttpGetAsync(&owner_b, http_.Url("/fast"), b.Result());
  }
  // Lets the held answer go on, so that a callback for A would have its chance to run if the
  // cancel had not worked.
  http_.ReleaseStalled();
  ASSERT_TRUE(b.Wait());
  EXPECT_EQ(b.code, 200);
  EXPECT_EQ(b.body, "fast");
  // Every temporary client frees itself; none of owner A's callbacks ever ran.
  for (int i = 0; i < 2000 && HttpGetAsyncPendingCount() != 0; ++i) {
    // Clients are freed some time after their callback, so the count is polled: 2000 rounds of 10
    // ms give it up to 20 seconds.
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(HttpGetAsyncPendingCount(), 0u);
  EXPECT_EQ(a.Calls(), 0);
}

TEST_F(HttpClientTest, HttpGetAsyncAnswersAndFreesItsClient) {
  http_.SetReply("/flag", Text("{\"flag\":1}", 200, "application/json"));
  int owner = 0;
  Outcome out;
  HttpGetAsync(&owner, http_.Url("/flag"), out.Result());
  ASSERT_TRUE(out.Wait());
  // The owner has no subscription here; one is needed only to cancel requests when the owner goes.
  EXPECT_EQ(out.code, 200);
  EXPECT_EQ(out.body, "{\"flag\":1}");
  for (int i = 0; i < 2000 && HttpGetAsyncPendingCount() != 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(HttpGetAsyncPendingCount(), 0u);
}

// What a handler of the HttpResult form delivered.
struct Answer {
  std::mutex mutex;
  std::condition_variable cv;
  // Empty until the handler has run, which is what Wait looks for. The whole HttpResult is kept so
  // that tests can read curl_code apart from the status.
  std::optional<HttpResult> result;
  std::string body;
  std::wstring path;

  HttpResultHandler Handler() {
    return [this](const HttpResult& r, const std::string& b) { Set(r, b, L""); };
  }
  HttpDownloadHandler Downloaded() {
    return
        [this](const HttpResult& r, const std::string& b, const std::wstring& p) { Set(r, b, p); };
  }
  void Set(const HttpResult& r, const std::string& b, const std::wstring& p) {
    std::lock_guard lock(mutex);
    result = r;
    body = b;
    path = p;
    cv.notify_all();
  }
  bool Wait() {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, kWait, [&] { return result.has_value(); });
  }
};

// Restores the defaults of the settings file when a test is done with its own values.
struct LimitsGuard {
  // The destructor also runs when an ASSERT leaves the test early, so the limits come back in that
  // case too. The values must match those in SetUpTestSuite.
  ~LimitsGuard() {
    HttpClient::SetTimeouts(10, 10);
    HttpClient::SetDeadlines(60, 7200);
    HttpClient::SetMaxAnswerBytes(int64_t{16} * 1024 * 1024);
  }
};

enum class Kind { kGet, kPost, kUpload, kDownload };

// Sends one request of `kind` and waits for its answer.
void Send(HttpClient& client, Kind kind, const std::string& url, Answer& answer,
          const std::wstring& folder = L"") {
  // The folder is used for downloads alone; the other kinds ignore it.
  switch (kind) {
    case Kind::kGet:
      client.Get(url, answer.Handler());
      break;
    case Kind::kPost:
      // The redirect test compares this exact text with what its target received, so the two must
      // be changed together.
      client.PostJson(url, "{\"password\":\"secret\"}", answer.Handler());
      break;
    case Kind::kUpload: {
      const fs::path source = testenv::MakeDir("redirect-up") / "in.pdf";
      testenv::WriteFile(source, "%PDF-1.4 secret body");
      client.Upload(url, source.wstring(), "in.pdf", {{"password", "secret"}}, nullptr,
                    answer.Handler());
      break;
    }
    case Kind::kDownload:
      client.Download(url, folder, nullptr, answer.Downloaded());
      break;
  }
}

// How many requests `server` received for its redirect targets.
size_t TargetRequests(const FakeHttpServer& server) {
  size_t count = 0;
  // The prefix test counts both /target and /target.pdf; the request for the redirecting path is
  // not counted.
  for (const auto& request : server.Requests()) count += request.path.rfind("/target", 0) == 0;
  return count;
}

FakeReply Redirect(int status, const std::string& location) {
  // The redirect has a body of its own, so the checks for an empty body also show that this text
  // is not passed on when the redirect is refused.
  FakeReply reply = Text("moved", status);
  reply.headers.emplace_back("Location", location);
  return reply;
}

// Answers held in memory stop at the cap with their own code; downloaded files do not.
TEST_F(HttpClientTest, AnswersHeldInMemoryStopAtTheCap) {
  LimitsGuard guard;
  constexpr int64_t kCap = 64 * 1024;
  HttpClient::SetMaxAnswerBytes(kCap);
  // A chunked reply announces no length, so the cap can be noticed only while the body is being
  // read. Without chunks the size is known from the headers.
  auto generated = [](uint64_t size, bool chunked, const char* type) {
    FakeReply reply = Text("", 200, type);
    reply.generated_size = size;
    reply.chunked = chunked;
    return reply;
  };
  http_.SetReply("/announced", generated(kCap + 1, false, "application/json"));
  http_.SetReply("/unannounced", generated(kCap * 8, true, "application/json"));
  // Exactly 65536 bytes are allowed; /announced is one byte longer and fails.
  http_.SetReply("/exact", generated(kCap, true, "application/json"));
  http_.SetReply("/file.pdf", generated(kCap * 4, true, "application/pdf"));
  struct Case {
    Kind kind;
    const char* path;
    int curl_code;
    size_t body_size;
    bool file;
  };
  // The kind of answer decides, not the kind of call: a download answered with JSON is held in
  // memory and meets the cap, while the PDF of four times the cap goes to disk and passes.
  const Case cases[] = {
      {Kind::kGet, "/announced", kHttpAnswerTooLarge, 0, false},
      {Kind::kGet, "/unannounced", kHttpAnswerTooLarge, 0, false},
      {Kind::kGet, "/exact", CURLE_OK, kCap, false},
      {Kind::kPost, "/unannounced", kHttpAnswerTooLarge, 0, false},
      {Kind::kUpload, "/unannounced", kHttpAnswerTooLarge, 0, false},
      {Kind::kDownload, "/unannounced", kHttpAnswerTooLarge, 0, false},
      {Kind::kDownload, "/file.pdf", CURLE_OK, 0, true},
  };
  HttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " kind " + std::to_string(static_cast<int>(c.kind)));
    Answer answer;
    Send(client, c.kind, http_.Url(c.path), answer, Folder());
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(answer.result->curl_code, c.curl_code);
    EXPECT_EQ(answer.result->ok(), c.curl_code == CURLE_OK);
    // What had been read before the cap was hit is dropped, so a handler does not get half an
    // answer.
    EXPECT_EQ(answer.body.size(), c.body_size);
    EXPECT_EQ(!answer.path.empty(), c.file);
    if (c.file) EXPECT_EQ(fs::file_size(answer.path), static_cast<uintmax_t>(kCap * 4));
  }
}

// A server that sends a byte now and then never trips the stall limit; the request's
// deadline ends it, and the client's next request runs.
TEST_F(HttpClientTest, TheDeadlineEndsAnAnswerThatNeverStalls) {
  LimitsGuard guard;
  HttpClient::SetTimeouts(10, 3);
  // A byte every 50 ms resets the 3-second stall limit again and again, which leaves the deadline
  // of 1 second to end the transfer.
  HttpClient::SetDeadlines(1, 1);
  FakeReply slow = Text(std::string(400, 'x'), 200, "application/json");
  slow.trickle_every = 50ms;  // 20 s in all, 20 bytes a second
  http_.SetReply("/slow", slow);
  // The PDF type sends the same slow body down the path that writes a file, so the folder check
  // below covers a partial download.
  slow.content_type = "application/pdf";
  http_.SetReply("/slow.pdf", slow);
  http_.SetReply("/next", Text("next"));
  HttpClient client;
  for (auto [kind, path] : {std::pair{Kind::kGet, "/slow"}, std::pair{Kind::kPost, "/slow"},
                            std::pair{Kind::kDownload, "/slow.pdf"}}) {
    SCOPED_TRACE(path);
    Answer answer;
    Send(client, kind, http_.Url(path), answer, Folder());
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(answer.result->curl_code, kHttpTimedOut);
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.path, L"");
    EXPECT_TRUE(FolderEntries(dir_).empty());
  }
  Answer next;
  // The answer to this request shows that the worker is free again after three timed-out
  // transfers.
  client.Get(http_.Url("/next"), next.Handler());
  ASSERT_TRUE(next.Wait());
  EXPECT_TRUE(next.result->ok());
  EXPECT_EQ(next.body, "next");
}

// A redirect never leaves https, never goes to another scheme, and never carries a body
// to another origin (another port or host name); a body stays with its origin.
TEST_F(HttpClientTest, RedirectsStayOnHttpsAndKeepBodiesAtTheirOrigin) {
  FakeHttpServer other_http;
  FakeHttpServer other_https(FakeHttpServer::Scheme::kHttps);
  for (FakeHttpServer* server : {&http_, &https_, &other_http, &other_https}) {
    server->SetReply("/target", Text("arrived", 200, "application/json"));
    server->SetReply("/target.pdf", Text("%PDF-1.4", 200, "application/pdf"));
  }
  // The same server and port under another host name, which still counts as a different origin for
  // a body.
  const std::string localhost_https =
      "https://localhost:" + std::to_string(https_.port()) + "/target";
  struct Case {
    FakeHttpServer* from;
    // 307 and 308 ask the client to repeat the method and the body at the new address, so
    // following them would hand the body over. A 302 after a POST to another origin is refused as
    // well.
    int status;
    std::string location;
    Kind kind;
    FakeHttpServer* to;  // where the redirect leads; null: nowhere we serve
    bool followed;
  };
  const Case cases[] = {
      // Without a body: any origin, but never down from https nor to another scheme.
      {&https_, 302, other_https.Url("/target"), Kind::kGet, &other_https, true},
      {&https_, 302, other_http.Url("/target"), Kind::kGet, &other_http, false},
      {&https_, 301, other_http.Url("/target.pdf"), Kind::kDownload, &other_http, false},
      {&http_, 302, other_https.Url("/target"), Kind::kGet, &other_https, true},
      {&http_, 302, "file:///etc/passwd", Kind::kDownload, nullptr, false},
      {&https_, 302, "ftp://127.0.0.1/target", Kind::kGet, nullptr, false},
      // With a body: only within the origin.
      {&https_, 307, "/target", Kind::kPost, &https_, true},
      {&https_, 308, https_.Url("/target"), Kind::kUpload, &https_, true},
      {&https_, 307, other_https.Url("/target"), Kind::kPost, &other_https, false},
      {&https_, 307, localhost_https, Kind::kPost, &https_, false},
      {&http_, 307, other_http.Url("/target"), Kind::kPost, &other_http, false},
      {&http_, 302, other_http.Url("/target"), Kind::kPost, &other_http, false},
      {&https_, 308, other_https.Url("/target"), Kind::kUpload, &other_https, false},
  };
  HttpClient client;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(index) + ": " + c.location);
    // The index gives each row its own path, so a reply set for an earlier row cannot answer a
    // later one.
    const std::string from_path = "/from" + std::to_string(index++);
    c.from->SetReply(from_path, Redirect(c.status, c.location));
    // The servers serve many rows and keep their request lists, so a row is judged by how much the
    // count grows.
    const size_t before = c.to ? TargetRequests(*c.to) : 0;
    Answer answer;
    Send(client, c.kind, c.from->Url(from_path), answer, Folder());
    ASSERT_TRUE(answer.Wait());
    const size_t reached = c.to ? TargetRequests(*c.to) - before : 0;
    if (c.followed) {
      EXPECT_TRUE(answer.result->ok()) << answer.result->curl_code;
      EXPECT_EQ(reached, 1u);
    } else {
      EXPECT_EQ(answer.result->http_status, c.status);
      // Its own code tells a refused redirect from a failed transfer, while the status stays that
      // of the redirect, for instance 307.
      EXPECT_EQ(answer.result->curl_code, kHttpRedirectRefused);
      EXPECT_EQ(answer.body, "");
      EXPECT_EQ(answer.path, L"");
      // The result alone would not show that the target was left alone; the server's own count
      // does.
      EXPECT_EQ(reached, 0u);
    }
  }
  // A body followed within its origin arrives whole.
  auto requests = https_.Requests();
  // The comparison in the loop runs only for a matching request, so without this flag the test
  // would pass if no body had arrived.
  bool saw_body = false;
  for (const auto& request : requests) {
    if (request.path == "/target" && request.method == "POST" && !request.body.empty()) {
      EXPECT_EQ(request.body, "{\"password\":\"secret\"}");
      saw_body = true;
    }
  }
  EXPECT_TRUE(saw_body);
}

}  // namespace
