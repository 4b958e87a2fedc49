// A fake conversion server over HTTPS: both upload paths, the conversion paths, status,
// records, record deletion and downloads. It checks the upload's "sign" and the request
// bodies, and can be scripted: convert and status answers, one-off replies per path
// (failures, non-JSON text, cut transfers).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_http_server.h"

namespace fakes {

class FakeConversionServer {
 public:
  struct Upload {
    std::string path;  // which upload path
    std::map<std::string, std::string> fields;
    std::string file_name;
    std::string content;
    bool sign_ok = false;
  };
  struct Record {
    std::string id;  // written as a JSON number when it is all digits
    std::string fileName;
    std::string convertPath;
    int convertType = 0;
    int convertStatus = 3;
    int fileSize = 0;
    std::string targetFileUrl;
  };

  FakeConversionServer();

  // https://127.0.0.1:<port>: the conversion server's base address and conversion host.
  std::string BaseUrl() const { return server_.BaseUrl(); }
  FakeHttpServer& http() { return server_; }

  // What the client signs with.
  void SetSignSalt(const std::string& salt);
  // The file id the next upload gets (default: "1001", "1002", ...).
  void SetNextFileId(const std::string& id);
  // The host the upload answer names (default: the server's own base address).
  void SetConversionHost(const std::string& host);
  // Accepts this file id in convert and status requests though it uploaded nothing (a
  // conversion host apart from the upload server).
  void RegisterFileId(const std::string& id);
  // convertStatus of the convert answer (default 1: converting).
  void SetConvertStatus(int status);
  // Status answers in order; the last one repeats (default: 3, done).
  void ScriptStatuses(std::vector<int> statuses);
  // The result file served at /files/result.docx.
  void SetResult(const std::string& bytes);
  // Another result file, served at /files/<name> (ResultPath() stays SetResult's).
  void SetNamedResult(const std::string& name, const std::string& bytes);
  static std::string NamedResultPath(const std::string& name) { return "/files/" + name; }
  // Makes each uploaded picture archive its own result: a PDF with one page per entry, in
  // the archive's order (fake_upload_results.h), served at UploadResultPath(<file id>). The
  // convert and status answers of that file point there; other uploads keep SetResult's file.
  void BuildResultsFromUploads(bool on);
  // With BuildResultsFromUploads: the first download of each built result sends half of it
  // and holds the rest until http().ReleaseStalled().
  void HoldUploadResults(bool on);
  static std::string UploadResultPath(const std::string& file_id) {
    return "/files/upload-" + file_id + ".pdf";
  }
  // The next request to `path` gets this reply instead of its normal answer.
  void QueueReply(const std::string& path, FakeReply reply);

  void SetRecords(std::vector<Record> records);

  std::vector<Upload> Uploads() const;
  std::vector<std::string> ConvertBodies() const;
  std::vector<std::string> ConvertPaths() const;
  std::vector<std::string> StatusBodies() const;
  std::vector<std::string> RecordQueries() const;
  std::vector<std::string> DeletedIds() const;
  size_t DownloadCount() const;
  // A count of each kind of request; the wait helpers return false after `timeout`.
  bool WaitForStatusCount(size_t count, std::chrono::milliseconds timeout) const;

  static std::string ResultPath() { return "/files/result.docx"; }

 private:
  FakeReply Dispatch(const ReceivedRequest& request);
  FakeReply OnUpload(const ReceivedRequest& request, bool scripted);
  FakeReply OnConvert(const ReceivedRequest& request, bool scripted);
  FakeReply OnStatus(const ReceivedRequest& request, bool scripted);
  FakeReply OnRecords(const ReceivedRequest& request, bool scripted);
  FakeReply OnDelete(const ReceivedRequest& request, bool scripted);
  FakeReply OnDownload(const ReceivedRequest& request, bool scripted);
  bool KnownFileId(const std::string& id) const;
  // With BuildResultsFromUploads: builds and keeps the result of an accepted upload.
  void KeepUploadResult(const std::string& file_id, const Upload& upload);
  // Where the result of `file_id` is downloaded.
  std::string ResultUrl(const std::string& file_id) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string salt_ = "test-salt-12";
  std::string next_file_id_;
  int file_counter_ = 1000;
  std::string host_;
  int convert_status_ = 1;
  std::deque<int> statuses_{3};
  std::string result_ = "converted result";
  std::map<std::string, std::string> named_results_;
  bool results_from_uploads_ = false;
  bool hold_upload_results_ = false;
  std::map<std::string, std::deque<FakeReply>> queued_;
  std::vector<Record> records_;
  std::vector<std::string> file_ids_;
  std::vector<Upload> uploads_;
  std::vector<std::string> convert_bodies_;
  std::vector<std::string> convert_paths_;
  std::vector<std::string> status_bodies_;
  std::vector<std::string> record_queries_;
  std::vector<std::string> deleted_ids_;
  size_t downloads_ = 0;
  // Last, so it stops serving before the state its handler uses is destroyed.
  FakeHttpServer server_;
};

// JSON reply helpers of the fakes.
FakeReply JsonReply(const std::string& body, int status = 200);
std::string FakeMd5Hex(const std::string& bytes);
// The server's failure envelope: {"success":false,"errorMsg":message}.
std::string FakeFailureBody(const std::string& message);

}  // namespace fakes
