// The base of every conversion task: one input file converted by one conversion code.
// Screens start, pause and stop tasks only through the virtual operations and learn about
// them through the task's delegate. The online chain (upload, pay order, convert, status
// polling, download) lives here, so local tasks can fall back to it.
//
// Tasks are owned through std::shared_ptr (CreateConvertTask, the lists). Work that a worker
// thread runs for a task holds only a weak reference and is dropped once the task is gone,
// so a removed task ends when its last worker has let it go.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/lifetime.h"
#include "core/lock.h"
#include "engine/convert_error.h"
#include "engine/convert_record.h"
#include "engine/convert_type.h"
#include "engine/pdf_probe.h"
#include "engine/task_options.h"

class CConvertHttpAPI;
class CKMConvertTaskDelegate;
class XmlDocument;
class XmlElement;
namespace gui {
class CItem;
}  // namespace gui

class CKMConvertTask : public std::enable_shared_from_this<CKMConvertTask> {
 public:
  using FailureFunction = std::function<void(CONVERT_ERROR code, const std::wstring& text)>;
  using NextStep = std::function<void()>;

  // A size of 0 is read from the file. A PDF source that exists is probed in the
  // background at once.
  CKMConvertTask(const std::wstring& file_path, ConvertTypeCode code, uint64_t file_size);
  virtual ~CKMConvertTask();
  CKMConvertTask(const CKMConvertTask&) = delete;
  CKMConvertTask& operator=(const CKMConvertTask&) = delete;

  // ---- Virtual operations, in slot order ----
  // `options` holds the record of the task's tool; online tasks ignore it.
  virtual void Start(const std::wstring& output_path, const TaskOptions& options);
  virtual bool Pause();
  virtual void Stop();
  virtual bool IsOnline() const;
  // A new "Item" element of `document` carrying the password; the caller places it.
  virtual XmlElement Save(XmlDocument& document);
  // Applies the element's "password" (missing: empty).
  virtual void Load(const XmlElement& element);
  // The online steps; each hands its successor to the API object as its success.
  virtual void Upload(NextStep next);
  virtual void PayOrder(NextStep next);
  virtual void Convert(NextStep next);
  virtual void Download();
  virtual void OnFinished();

  // ---- Fields ----
  int32_t GetId() const { return id_; }
  ConvertTypeCode GetCode() const { return code_; }
  std::wstring GetFilePath() const { return file_path_; }
  // The file-name part of the path, extension kept.
  std::wstring GetFileName() const;
  uint64_t GetFileSize() const { return file_size_; }
  std::wstring GetOutputPath() const;
  float GetProgress() const { return progress_.load(); }
  int32_t GetPageCount() const;
  std::wstring GetPassword() const;
  PdfProbeInfo GetProbeInfo() const;
  bool IsRunning() const { return running_.load(); }
  void SetRunning(bool running) { running_ = running; }
  bool IsFailed() const { return failed_.load(); }
  void SetDelegate(CKMConvertTaskDelegate* delegate) { delegate_ = delegate; }
  CKMConvertTaskDelegate* GetDelegate() const { return delegate_.load(); }
  // The list row showing the task, if any; a recycled row may show another task by now.
  void SetItemUI(gui::CItem* item) { item_ = item; }
  gui::CItem* GetItemUI() const { return item_; }
  const std::shared_ptr<CConvertHttpAPI>& GetApi() const { return api_; }

  // Stores the progress and tells the delegate.
  void SetProgress(float progress);

  // ---- PDF probe ----
  bool IsPdfSource() const;
  bool IsProbeDone() const;
  // A PDF (kind 3) the local library cannot open, even with a password; true until probed.
  bool IsUnreadablePdf() const;
  // Called once with (needs a password and none is set): at once when not a PDF (false)
  // or already probed, else when the probe ends.
  void WhenProbed(std::function<void(bool)> callback);
  // False, changing nothing, when the file does not open with this password.
  bool SetPassword(const std::wstring& password);

  // "path##password##1,2,3,##;": the unit of the local library's merge and split requests.
  static std::wstring FormatPageListText(const std::wstring& path, const std::wstring& password,
                                         int32_t first, int32_t last);
  std::wstring GetPageListText(int32_t first, int32_t last) const;

  bool HasPayResponse() const;
  bool IsResumable() const;

  // Routes a failure to exactly one delegate call by its code.
  void Fail(CONVERT_ERROR code, const std::wstring& text);
  // Runs the online steps, each skipping itself when its answer is held.
  void StartOnline();
  // Follows a conversion the server already holds: progress 0.5, status polling.
  virtual void ResumeFromRecord(const CConvertRecord& record);

  // How many tasks of the process are alive: a long session must not pile them up.
  static size_t GetLiveCount();

 protected:
  void SetOutputPath(const std::wstring& path);
  void SetFailed(bool failed) { failed_ = failed; }
  // What the API object's status polling reports: download, or the document is lost.
  void OnPollResult(bool ready);

  // What a failed online step does; handed to every step through Failure().
  virtual void OnStepFailed(CONVERT_ERROR code, const std::wstring& text) { Fail(code, text); }
  FailureFunction Failure();

  // Wraps work that another thread runs for this task: it runs only while the task lives and
  // keeps the task alive while it runs. A task not owned by a shared_ptr runs no such work.
  template <typename Body>
  auto WhileAlive(Body body) {
    return utils::BindWhileAlive(weak_from_this(), std::move(body));
  }

 private:
  struct ProbeState {
    utils::CriticalSection lock;
    PdfProbeInfo info;
    std::function<void(bool)> done;
  };

  void StartProbe();
  // Points the API object's status polling at this task, weakly.
  void ArmPollCallback();
  void ReportDownloadProgress(int64_t total, int64_t done);

  const int32_t id_;
  const ConvertTypeCode code_;
  const std::wstring file_path_;
  mutable utils::CriticalSection lock_;
  std::wstring output_path_;
  const uint64_t file_size_;
  std::shared_ptr<ProbeState> probe_;
  std::atomic<float> progress_{0.0f};
  std::atomic<bool> running_{false};
  std::atomic<bool> failed_{false};
  std::atomic<CKMConvertTaskDelegate*> delegate_{nullptr};
  gui::CItem* item_ = nullptr;
  std::shared_ptr<CConvertHttpAPI> api_;
};
