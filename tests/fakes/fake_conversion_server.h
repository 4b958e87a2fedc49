// A fake conversion server over HTTPS: both upload paths, the conversion paths, status,
// records, record deletion and downloads. It checks the upload's "sign" and the request
// bodies, and can be scripted: convert and status answers, one-off replies per path
// (failures, non-JSON text, cut transfers), and the outcome of each file's conversion. The
// records query answers as the real server does: the asking member's records, filtered by
// "convertType" or "convertStatus", ordered by "id desc" when asked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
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
    // The member the record belongs to; empty: it belongs to whoever asks.
    std::string memberId;

    // A conversion the server still runs (one the member sent in an earlier session).
    static Record StillConverting(std::string id, std::string file_name, int convert_type,
                                  int file_size) {
      Record record;
      record.id = std::move(id);
      record.fileName = std::move(file_name);
      record.convertType = convert_type;
      record.convertStatus = 1;
      record.fileSize = file_size;
      return record;
    }
  };
  // How the server treats the conversion of one file, found by the uploaded file's name
  // (or a record's fileName). Anything left unset takes the server-wide setting.
  struct TaskScript {
    // convertStatus of the convert answer (1 converting, 2 difficult, 3 done, 4 unconvertible).
    int convert_status = -1;
    // Status answers in order; the last one repeats.
    std::vector<int> statuses;
    // Not empty: the next `failures` convert requests of the file fail with this errorMsg.
    std::string failure;
    int failures = 1;
    // Not empty: the bytes served as this file's result.
    std::string result;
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

  // Scripts the conversion of the file uploaded as `file_name`; a later call replaces it
  // (its status answers start afresh: "the difficult document is done now").
  void ScriptTask(const std::string& file_name, TaskScript script);
  // How many convert requests and status requests named the file `file_name`.
  size_t ConvertCountOf(const std::string& file_name) const;
  size_t StatusCountOf(const std::string& file_name) const;
  // Where a scripted file's result is served.
  static std::string TaskResultPath(const std::string& file_id) { return "/files/task-" + file_id; }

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
  // The per-file scripts; all of them run with mutex_ held.
  struct ScriptState;
  ScriptState* ScriptOf(const std::string& id);
  void NoteUploadedName(const std::string& id, const std::string& file_name);
  bool ScriptedConvert(const std::string& id, FakeReply& reply);
  bool ScriptedStatus(const std::string& id, int& status);
  // The address of the file's result, served from now on.
  std::string ServeResult(const std::string& id);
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
  struct ScriptState {
    TaskScript script;
    std::deque<int> statuses;
    int failures_left = 0;
    size_t converts = 0;
    size_t polls = 0;
  };
  std::map<std::string, ScriptState> scripts_;         // by file name
  std::map<std::string, std::string> uploaded_names_;  // file id -> uploaded file name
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
