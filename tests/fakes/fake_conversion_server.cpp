/*
 * Answers the client's HTTPS requests from in-memory state that tests script beforehand and
 * inspect afterwards. The constructor routes every request to Dispatch, which takes a queued
 * one-off reply if the path has one and then calls the handler for that path. A handler logs the
 * request first, stops there if a queued reply will be sent, and otherwise checks the request and
 * builds the normal answer. Setters, getters and handlers share one non-recursive mutex, so the
 * private helpers that handlers call expect it to be held and must not lock it again.
 */
#include "fakes/fake_conversion_server.h"

#include <cJSON.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

#include "fakes/fake_json.h"
#include "fakes/fake_upload_results.h"

namespace fakes {

namespace {

// The refusal is told by the body alone: callers that wrap this in JsonReply without a status
// still answer HTTP 200.
std::string Failure(const std::string& message) {
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddFalseToObject(json.get(), "success");
  cJSON_AddStringToObject(json.get(), "errorMsg", message.c_str());
  return PrintJson(json.get());
}

// {"success":true,"timestamp":...,"data":<data>}; takes `data`.
std::string Success(cJSON* data) {
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddTrueToObject(json.get(), "success");
  cJSON_AddNumberToObject(json.get(), "timestamp", 1545000000);
  // The root now owns data and frees it with itself. With a null pointer the member is left out,
  // as in the answer to a deletion.
  if (data) cJSON_AddItemToObject(json.get(), "data", data);
  return PrintJson(json.get());
}

// Empty text counts as not numeric, which keeps it away from std::stod in IdItem, where it would
// throw.
bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number passes through a double, so ids are exact up to 2^53, and leading zeros are lost:
// "007" goes out as 7.
cJSON* IdItem(const std::string& id) {
  return AllDigits(id) ? cJSON_CreateNumber(std::stod(id)) : cJSON_CreateString(id.c_str());
}

// An id the way the client sent it: a number or a string.
bool IdText(const cJSON* item, std::string& out) {
  if (cJSON_IsString(item)) {
    out = item->valuestring;
    return true;
  }
  if (cJSON_IsNumber(item)) {
    // Drops the fraction part that a double would print, so 1001 becomes "1001" and can be
    // compared with the ids kept as text.
    out = std::to_string(static_cast<long long>(item->valuedouble));
    return true;
  }
  return false;
}

// The cJSON getters accept a null object and the type check accepts a null item, so an unparsed
// body or a missing member simply gives false.
bool IsNumberMember(const cJSON* object, const char* name) {
  return cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(object, name));
}

// Whether a record passes the query's filter: its member, and "convertType" or
// "convertStatus" when the query names them.
bool MatchesQuery(const FakeConversionServer::Record& record, const cJSON* data) {
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(data, "memberId");
  // Reads member without a check: OnRecords has already refused queries whose memberId is not a
  // string. A record with no member passes for everyone.
  if (!record.memberId.empty() && record.memberId != member->valuestring) return false;
  const cJSON* type = cJSON_GetObjectItemCaseSensitive(data, "convertType");
  if (cJSON_IsNumber(type) && record.convertType != type->valueint) return false;
  const cJSON* status = cJSON_GetObjectItemCaseSensitive(data, "convertStatus");
  // A filter that is absent or not a number lets the record through, so a query naming neither
  // filter selects by member alone.
  return !cJSON_IsNumber(status) || record.convertStatus == status->valueint;
}

// "id desc": numeric ids by value, then the others by text, the greatest first.
bool IdAfter(const std::string& a, const std::string& b) {
  const bool a_digits = AllDigits(a);
  const bool b_digits = AllDigits(b);
  // When just one id is numeric it goes first, so "8" precedes "x7" although "x" is the greater
  // character.
  if (a_digits != b_digits) return a_digits;
  // Compares by value without converting, so long ids cannot overflow: "120" has more digits than
  // "9" and is greater. Equal lengths fall through to text order, which is then numeric order too.
  // This relies on ids having no leading zeros.
  if (a_digits && a.size() != b.size()) return a.size() > b.size();
  return a > b;
}

}  // namespace

FakeReply JsonReply(const std::string& body, int status) {
  FakeReply reply;
  reply.status = status;
  reply.content_type = "application/json";
  reply.body = body;
  return reply;
}

// EVP_Digest sets length to 16 for MD5, which gives 32 characters. The digits are lower case, and
// OnUpload compares the text exactly, so a sign in upper case does not match.
std::string FakeMd5Hex(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0x3F gives "3" and then "f".
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0xF];
  }
  return text;
}

FakeConversionServer::FakeConversionServer() : server_(FakeHttpServer::Scheme::kHttps) {
  // The handler keeps a pointer to this object. The mutex member makes the class neither copyable
  // nor movable, so the pointer holds for as long as server_ runs.
  server_.SetHandler("*", [this](const ReceivedRequest& request) { return Dispatch(request); });
}

void FakeConversionServer::SetSignSalt(const std::string& salt) {
  std::lock_guard<std::mutex> lock(mutex_);
  salt_ = salt;
}

// Used up by the next accepted upload. A refused upload, or one answered by a queued reply, leaves
// it waiting.
void FakeConversionServer::SetNextFileId(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  next_file_id_ = id;
}

// An empty host brings back the default, the server's own base address.
void FakeConversionServer::SetConversionHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(mutex_);
  host_ = host;
}

void FakeConversionServer::RegisterFileId(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  file_ids_.push_back(id);
}

void FakeConversionServer::SetConvertStatus(int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  convert_status_ = status;
}

void FakeConversionServer::ScriptStatuses(std::vector<int> statuses) {
  std::lock_guard<std::mutex> lock(mutex_);
  statuses_.assign(statuses.begin(), statuses.end());
  // The list must not be empty, because OnStatus takes its front unconditionally; an empty script
  // therefore means "done" straight away.
  if (statuses_.empty()) statuses_.push_back(3);
}

void FakeConversionServer::SetResult(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  result_ = bytes;
}

// Replies for the same path line up and are sent in the order they were queued, one per request.
// The path must match exactly.
void FakeConversionServer::QueueReply(const std::string& path, FakeReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_[path].push_back(std::move(reply));
}

void FakeConversionServer::SetNamedResult(const std::string& name, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  named_results_[NamedResultPath(name)] = bytes;
}

// Replaces the whole list. Records do more than answer queries: their ids are accepted by convert
// and status requests, and their file names can select a script.
void FakeConversionServer::SetRecords(std::vector<Record> records) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_ = std::move(records);
}

// Returns a copy made under the lock, as the other log getters do, so a test can walk through it
// while requests keep arriving.
std::vector<FakeConversionServer::Upload> FakeConversionServer::Uploads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uploads_;
}

std::vector<std::string> FakeConversionServer::ConvertBodies() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return convert_bodies_;
}

std::vector<std::string> FakeConversionServer::ConvertPaths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return convert_paths_;
}

std::vector<std::string> FakeConversionServer::StatusBodies() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_bodies_;
}

// Holds the raw bodies, including those of queries that were refused or answered by a queued
// reply.
std::vector<std::string> FakeConversionServer::RecordQueries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return record_queries_;
}

std::vector<std::string> FakeConversionServer::DeletedIds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deleted_ids_;
}

size_t FakeConversionServer::DownloadCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return downloads_;
}

bool FakeConversionServer::WaitForStatusCount(size_t count,
                                              std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count is checked before sleeping, so a number already reached returns at once. Dispatch
  // wakes this after each request of whatever kind, and the predicate sorts out the ones that do
  // not matter.
  return changed_.wait_for(lock, timeout, [&] { return status_bodies_.size() >= count; });
}

FakeReply FakeConversionServer::Dispatch(const ReceivedRequest& request) {
  const std::string& path = request.path;
  FakeReply reply;
  bool scripted = false;
  {
    // This lock has to end before a handler is called, since the handlers lock the same mutex and
    // would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = queued_.find(path);
    // A path whose replies are used up keeps an empty queue in the map, so finding the path is not
    // enough.
    if (it != queued_.end() && !it->second.empty()) {
      reply = std::move(it->second.front());
      it->second.pop_front();
      scripted = true;
    }
  }
  // A scripted reply is only logged: the request changes no state of the server.
  FakeReply normal;
  // The prefix tests do not collide: "/convertors/..." does not start with "/convert/", because an
  // "o" follows "convert" instead of the slash.
  if (path == "/convertors/convert/file/upload/v1" || path == "/ocrs/ocr/file/upload/v1") {
    normal = OnUpload(request, scripted);
  } else if (path.rfind("/convert/", 0) == 0) {
    normal = OnConvert(request, scripted);
  } else if (path == "/convertors/convert/file/status") {
    normal = OnStatus(request, scripted);
  } else if (path == "/convertors/convert/records") {
    normal = OnRecords(request, scripted);
  } else if (path.rfind("/convertors/convert/record/delete/", 0) == 0) {
    normal = OnDelete(request, scripted);
  } else if (path.rfind("/files/", 0) == 0) {
    normal = OnDownload(request, scripted);
  } else {
    normal = JsonReply(Failure("no such path"), 404);
  }
  // Comes after the handler has logged the request and released the mutex, so a woken waiter sees
  // the new count.
  changed_.notify_all();
  return scripted ? reply : normal;
}

FakeReply FakeConversionServer::OnUpload(const ReceivedRequest& request, bool scripted) {
  Upload upload;
  upload.path = request.path;
  for (const char* name : {"memberId", "memberName", "memberGrade", "memberEmail", "t", "sign"}) {
    if (const ReceivedPart* part = request.Part(name)) {
      // A part with another content type is treated as missing, so a wrongly labelled field makes
      // the signature check fail.
      if (part->content_type == "application/text") upload.fields[name] = part->content;
    }
  }
  const ReceivedPart* file = request.Part("file");
  if (file && file->content_type == "application/binary") {
    upload.file_name = file->filename;
    upload.content = file->content;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // The signed text is file name, memberId, salt, memberEmail and t, in that order and with no
  // separators. A missing field is added as empty text by the map lookup, so it also appears in
  // the logged upload.
  const std::string expected = FakeMd5Hex(upload.file_name + upload.fields["memberId"] + salt_ +
                                          upload.fields["memberEmail"] + upload.fields["t"]);
  upload.sign_ok = file && !upload.fields["t"].empty() && upload.fields["sign"] == expected;
  const bool ok = upload.sign_ok;
  // Logged before the outcome is decided, so tests can look at refused uploads and read sign_ok.
  uploads_.push_back(upload);
  // The empty reply is never sent; Dispatch returns the queued one in its place. Leaving here
  // keeps the file counter and the known ids unchanged.
  if (scripted) return FakeReply{};
  if (!ok) return JsonReply(Failure("签名错误"));
  std::string id = next_file_id_;
  next_file_id_.clear();
  // The counter moves only when no id was preset: it starts at 1000, so the first id made here is
  // "1001".
  if (id.empty()) id = std::to_string(++file_counter_);
  file_ids_.push_back(id);
  NoteUploadedName(id, upload.file_name);
  KeepUploadResult(id, upload);
  cJSON* data = cJSON_CreateObject();
  cJSON_AddItemToObject(data, "fileId", IdItem(id));
  cJSON_AddStringToObject(data, "host", (host_.empty() ? BaseUrl() : host_).c_str());
  return JsonReply(Success(data));
}

// Besides uploaded and registered ids, those of stored records count, so a conversion from an
// earlier session can be polled. Deleting such a record makes its id unknown again unless it was
// also uploaded or registered.
bool FakeConversionServer::KnownFileId(const std::string& id) const {
  if (std::find(file_ids_.begin(), file_ids_.end(), id) != file_ids_.end()) return true;
  return std::any_of(records_.begin(), records_.end(),
                     [&](const Record& record) { return record.id == id; });
}

FakeReply FakeConversionServer::OnConvert(const ReceivedRequest& request, bool scripted) {
  JsonPtr body(cJSON_Parse(request.body.c_str()));
  std::lock_guard<std::mutex> lock(mutex_);
  convert_bodies_.push_back(request.body);
  convert_paths_.push_back(request.path);
  if (scripted) return FakeReply{};
  const cJSON* file_id = cJSON_GetObjectItemCaseSensitive(body.get(), "fileId");
  // The order of the tests matters: valuestring is read only once the body has parsed and fileId
  // is known to be a string. A numeric fileId is refused here, even though the upload answer
  // writes it as a number.
  const bool valid = body && cJSON_IsString(file_id) && KnownFileId(file_id->valuestring) &&
                     cJSON_IsString(cJSON_GetObjectItemCaseSensitive(body.get(), "email")) &&
                     IsNumberMember(body.get(), "balance") && IsNumberMember(body.get(), "bonus") &&
                     IsNumberMember(body.get(), "packagePoint") &&
                     IsNumberMember(body.get(), "extraPoint");
  if (!valid) return JsonReply(Failure("bad convert request"));
  // A script for the file takes over the whole answer; without one, the server-wide status below
  // applies.
  if (FakeReply own; ScriptedConvert(file_id->valuestring, own)) return own;
  cJSON* data = cJSON_CreateObject();
  cJSON_AddNumberToObject(data, "convertStatus", convert_status_);
  cJSON_AddStringToObject(data, "convertDuration", "3");
  // Only status 3 carries a downloadUrl; for the other values the member is missing, not empty.
  if (convert_status_ == 3) {
    cJSON_AddStringToObject(data, "downloadUrl", ResultUrl(file_id->valuestring).c_str());
  }
  return JsonReply(Success(data));
}

FakeReply FakeConversionServer::OnStatus(const ReceivedRequest& request, bool scripted) {
  JsonPtr body(cJSON_Parse(request.body.c_str()));
  std::lock_guard<std::mutex> lock(mutex_);
  status_bodies_.push_back(request.body);
  if (scripted) return FakeReply{};
  const cJSON* ids = cJSON_GetObjectItemCaseSensitive(body.get(), "fileIds");
  std::string id;
  // Exactly one id is accepted per request, as a number or as text. cJSON_IsArray is false for
  // null, so a body that did not parse ends here too.
  if (!cJSON_IsArray(ids) || cJSON_GetArraySize(ids) != 1 ||
      !IdText(cJSON_GetArrayItem(ids, 0), id) || !KnownFileId(id)) {
    return JsonReply(Failure("unknown file"));
  }
  int status = 0;
  if (!ScriptedStatus(id, status)) {
    status = statuses_.front();
    // The last status stays in the queue and repeats: a script of 1, 1, 3 answers 1, 1, 3, 3 and
    // so on. The queue is shared by the files that have no statuses of their own.
    if (statuses_.size() > 1) statuses_.pop_front();
  }
  const std::string url = ServeResult(id);
  cJSON* record = cJSON_CreateObject();
  cJSON_AddNumberToObject(record, "status", status);
  // The member is present for each status but empty until the status is 3, unlike in the convert
  // answer.
  cJSON_AddStringToObject(record, "targetFileUrl", status == 3 ? url.c_str() : "");
  cJSON* records = cJSON_CreateArray();
  cJSON_AddItemToArray(records, record);
  cJSON* data = cJSON_CreateObject();
  cJSON_AddItemToObject(data, "records", records);
  return JsonReply(Success(data));
}

FakeReply FakeConversionServer::OnRecords(const ReceivedRequest& request, bool scripted) {
  JsonPtr body(cJSON_Parse(request.body.c_str()));
  std::lock_guard<std::mutex> lock(mutex_);
  record_queries_.push_back(request.body);
  if (scripted) return FakeReply{};
  const cJSON* data = cJSON_GetObjectItemCaseSensitive(body.get(), "data");
  // These checks guard the unchecked valuestring reads that follow, here and in MatchesQuery. The
  // page numbers must be present but do not limit the answer: all matching records are returned.
  if (!IsNumberMember(body.get(), "pageNum") || !IsNumberMember(body.get(), "pageSize") ||
      !cJSON_IsString(cJSON_GetObjectItemCaseSensitive(body.get(), "orderBy")) ||
      !cJSON_IsString(cJSON_GetObjectItemCaseSensitive(data, "memberId"))) {
    return JsonReply(Failure("bad records query"));
  }
  std::vector<Record> matching;
  std::copy_if(records_.begin(), records_.end(), std::back_inserter(matching),
               [&](const Record& record) { return MatchesQuery(record, data); });
  if (std::string(cJSON_GetObjectItemCaseSensitive(body.get(), "orderBy")->valuestring) ==
      "id desc") {
    // Stable, so records with equal ids keep their stored order. Another orderBy value skips the
    // sort and leaves the order of SetRecords.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Record& a, const Record& b) { return IdAfter(a.id, b.id); });
  }
  cJSON* records = cJSON_CreateArray();
  for (const Record& record : matching) {
    cJSON* item = cJSON_CreateObject();
    cJSON_AddItemToObject(item, "id", IdItem(record.id));
    cJSON_AddStringToObject(item, "fileName", record.fileName.c_str());
    cJSON_AddStringToObject(item, "convertPath", record.convertPath.c_str());
    cJSON_AddStringToObject(item, "convertStartTime", "2018-06-01 10:00:00");
    cJSON_AddStringToObject(item, "convertFinishTime", "2018-06-01 10:01:00");
    cJSON_AddStringToObject(item, "targetFileUrl", record.targetFileUrl.c_str());
    cJSON_AddNumberToObject(item, "fileSize", record.fileSize);
    // Derived, so that it differs from a nonzero fileSize: 100 is reported as a target of 200.
    cJSON_AddNumberToObject(item, "targetFileSize", record.fileSize * 2);
    cJSON_AddNumberToObject(item, "convertType", record.convertType);
    cJSON_AddNumberToObject(item, "convertStatus", record.convertStatus);
    cJSON_AddItemToArray(records, item);
  }
  cJSON* answer = cJSON_CreateObject();
  cJSON_AddItemToObject(answer, "records", records);
  return JsonReply(Success(answer));
}

FakeReply FakeConversionServer::OnDelete(const ReceivedRequest& request, bool scripted) {
  const std::string id =
      request.path.substr(std::string("/convertors/convert/record/delete/").size());
  std::lock_guard<std::mutex> lock(mutex_);
  // Logged even when the id is unknown or a queued reply answers.
  deleted_ids_.push_back(id);
  if (scripted) return FakeReply{};
  // Removes the first match only; a second record with the same id needs another request.
  const auto it = std::find_if(records_.begin(), records_.end(),
                               [&](const Record& record) { return record.id == id; });
  if (it == records_.end()) return JsonReply(Failure("no such record"));
  records_.erase(it);
  return JsonReply(Success(nullptr));
}

std::string FakeFailureBody(const std::string& message) { return Failure(message); }

// ---- Scripted files ----

void FakeConversionServer::ScriptTask(const std::string& file_name, TaskScript script) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Finds or creates the entry, so scripting a file again keeps its convert and status counts
  // while its statuses and failures start over.
  ScriptState& state = scripts_[file_name];
  state.statuses.assign(script.statuses.begin(), script.statuses.end());
  // Without a failure message no request fails, whatever the failures count says.
  state.failures_left = script.failure.empty() ? 0 : script.failures;
  // Moved last, because the lines above still read from script.
  state.script = std::move(script);
}

// Requests are counted only for files that have a script, so a file never scripted reports 0
// however often it was converted.
size_t FakeConversionServer::ConvertCountOf(const std::string& file_name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = scripts_.find(file_name);
  return it == scripts_.end() ? 0 : it->second.converts;
}

size_t FakeConversionServer::StatusCountOf(const std::string& file_name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = scripts_.find(file_name);
  return it == scripts_.end() ? 0 : it->second.polls;
}

void FakeConversionServer::NoteUploadedName(const std::string& id, const std::string& file_name) {
  uploaded_names_[id] = file_name;
}

// Goes from id to file name to script, and gives null when the name has none. Entries of a
// std::map do not move, so the pointer stays valid while the caller holds the mutex.
FakeConversionServer::ScriptState* FakeConversionServer::ScriptOf(const std::string& id) {
  std::string name;
  if (const auto it = uploaded_names_.find(id); it != uploaded_names_.end()) {
    name = it->second;
  } else {
    // A conversion the server kept from an earlier session: the record knows the name.
    for (const Record& record : records_)
      if (record.id == id) name = record.fileName;
  }
  const auto script = scripts_.find(name);
  return script == scripts_.end() ? nullptr : &script->second;
}

std::string FakeConversionServer::ServeResult(const std::string& id) {
  const ScriptState* state = ScriptOf(id);
  if (state == nullptr || state->script.result.empty()) return ResultUrl(id);
  // Stored on each call, so a result changed by a later ScriptTask replaces the earlier bytes at
  // the same path. Files without scripted bytes get ResultUrl's address.
  named_results_[TaskResultPath(id)] = state->script.result;
  return BaseUrl() + TaskResultPath(id);
}

bool FakeConversionServer::ScriptedConvert(const std::string& id, FakeReply& reply) {
  ScriptState* state = ScriptOf(id);
  if (state == nullptr) return false;
  // Counts before the failure check, so requests that are made to fail are included.
  ++state->converts;
  // With failures set to 1 the first request gets the error message and the second gets the normal
  // scripted answer.
  if (state->failures_left > 0) {
    --state->failures_left;
    reply = JsonReply(Failure(state->script.failure));
    return true;
  }
  // A negative value means the script sets no status of its own, so the one from SetConvertStatus
  // applies.
  const int status =
      state->script.convert_status < 0 ? convert_status_ : state->script.convert_status;
  cJSON* data = cJSON_CreateObject();
  cJSON_AddNumberToObject(data, "convertStatus", status);
  cJSON_AddStringToObject(data, "convertDuration", "3");
  if (status == 3) cJSON_AddStringToObject(data, "downloadUrl", ServeResult(id).c_str());
  reply = JsonReply(Success(data));
  return true;
}

bool FakeConversionServer::ScriptedStatus(const std::string& id, int& status) {
  ScriptState* state = ScriptOf(id);
  if (state == nullptr) return false;
  ++state->polls;
  // A script without statuses leaves the choice to the server-wide queue, but the poll has been
  // counted by now.
  if (state->statuses.empty()) return false;
  status = state->statuses.front();
  if (state->statuses.size() > 1) state->statuses.pop_front();
  return true;
}

FakeReply FakeConversionServer::OnDownload(const ReceivedRequest& request, bool scripted) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts requests, not successes: unknown files and queued replies are included.
  ++downloads_;
  if (scripted) return FakeReply{};
  const auto named = named_results_.find(request.path);
  // The shared path always serves SetResult's bytes, even if a named result was stored under it.
  // Past this test, named is valid whenever the path is another one.
  if (request.path != ResultPath() && named == named_results_.end()) {
    return JsonReply(Failure("no such file"), 404);
  }
  FakeReply reply;
  reply.content_type = "application/octet-stream";
  reply.body = request.path == ResultPath() ? result_ : named->second;
  return reply;
}

}  // namespace fakes

namespace fakes {

// Takes effect for uploads accepted from now on; results already built stay available.
void FakeConversionServer::BuildResultsFromUploads(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  results_from_uploads_ = on;
}

void FakeConversionServer::HoldUploadResults(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_upload_results_ = on;
}

void FakeConversionServer::KeepUploadResult(const std::string& file_id, const Upload& upload) {
  if (!results_from_uploads_) return;
  std::string pages = BuildPagesFromArchive(upload.content);
  // An archive that gives no pages keeps nothing, so ResultUrl falls back to the shared result
  // file.
  if (pages.empty()) return;
  if (hold_upload_results_) {
    FakeReply held;
    held.content_type = "application/pdf";
    held.body = pages;
    // The reply stops after half of the body, rounded down: 1001 bytes stall after 500.
    held.stall_after = static_cast<int64_t>(pages.size() / 2);
    // Queued as a one-off reply, so only the first download stalls; later ones find the complete
    // copy stored below. The copy into held must come before pages is moved away.
    queued_[UploadResultPath(file_id)].push_back(std::move(held));
  }
  named_results_[UploadResultPath(file_id)] = std::move(pages);
}

// Whether a file has its own result is decided at each call by looking for its upload path, so the
// answer follows what KeepUploadResult has stored.
std::string FakeConversionServer::ResultUrl(const std::string& file_id) const {
  const std::string own = UploadResultPath(file_id);
  return BaseUrl() + (named_results_.count(own) != 0 ? own : ResultPath());
}

}  // namespace fakes
