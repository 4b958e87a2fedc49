// Tasks that run in the local conversion library: the base CLocalTask, which turns the
// library's events into the task's progress, finish and failure, and the four PDF tools
// (merge, decrypt, encrypt, split). PDF to Word is CPDF2Word (engine/pdf2word_task.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lock.h"
#include "core/thread.h"
#include "engine/convert_task.h"
#include "engine/local_convert.h"
#include "localconvert/local_convert_callback.h"

class CLocalTask : public CKMConvertTask, public ILocallConvertCallback {
 public:
  CLocalTask(const std::wstring& file_path, ConvertTypeCode code, uint64_t file_size);

  bool IsOnline() const override { return false; }

  // Event 3 carries the progress in percent; then code 0 succeeds, -1 changes nothing and
  // any other code fails. A run acts on its first end only: the library repeats the end
  // reports of PDF-to-Word jobs, and a task must not finish or fall back twice.
  void OnConvertEvent(int32_t event, int32_t code, const wchar_t* data) override;
  virtual void OnLocalFailed(int32_t code);
  virtual void OnLocalSucceeded();

  // The user pointer of every library request of this task; only a key, never lent.
  void* GetUserPointer() { return static_cast<ILocallConvertCallback*>(this); }
  // The user pointer for a new library request, which keeps the task alive as long as the
  // library holds it. A task not owned by a shared_ptr lends nothing and hears nothing.
  void* LendUserPointer(LibraryLoan loan);

 protected:
  // A new run: its end has not been seen yet.
  void BeginRun() { ended_ = false; }
  // True for the first end of the current run only.
  bool TakeEnd();
  // Sends a tool request. The library holds an ended request until its end event has
  // returned and refuses, without a word, another request of the same task made inside that
  // event; a task started again from its end report therefore sends from another thread.
  void SendToolRequest(std::function<void()> send);
  static void ApplyProgressText(CKMConvertTask& task, const wchar_t* data);
  // A failure code saying `output_path` could not be written fails the task with a text
  // that names the cause: true then; false for any other code.
  bool FailForOutput(int32_t code, const std::wstring& output_path);

 private:
  std::atomic<bool> ended_{false};
};

// Merge: takes PDFMergeOptions.
class CPDFCombin : public CLocalTask {
 public:
  using CLocalTask::CLocalTask;
  void Start(const std::wstring& output_path, const TaskOptions& options) override;
};

// Decrypt: takes PDFDecryptOptions.
class CPDFDecrypt : public CLocalTask {
 public:
  using CLocalTask::CLocalTask;
  void Start(const std::wstring& output_path, const TaskOptions& options) override;

 private:
  std::wstring password_;
};

// Encrypt: takes PDFEncryptOptions.
class CPDFEncrypt : public CLocalTask {
 public:
  using CLocalTask::CLocalTask;
  void Start(const std::wstring& output_path, const TaskOptions& options) override;

 private:
  // Narrow, in the locale's codeset, as the library takes them; kept until the request ends.
  std::string new_password_;
  std::string owner_password_;
};

// Split: takes PDFSplitOptions; one library request per piece, each
// sent 50 ms after the previous piece ended, from the task's loop thread.
class CPDFSplit : public CLocalTask {
 public:
  using CLocalTask::CLocalTask;
  ~CPDFSplit() override;

  void Start(const std::wstring& output_path, const TaskOptions& options) override;
  // Sends no further piece; the one in the library runs to its end.
  void Stop() override;
  void OnConvertEvent(int32_t event, int32_t code, const wchar_t* data) override;
  // A failed piece fails the task with a text that also says how many pieces were written.
  void OnLocalFailed(int32_t code) override;
  // Reports every piece's output path, in target order.
  void OnFinished() override;

  void Next();
  void RunNextTarget();

 private:
  size_t TargetCount() const;

  mutable utils::CriticalSection targets_lock_;
  std::vector<PDFSplitTarget> targets_;
  std::atomic<int32_t> next_index_{0};
  std::atomic<bool> stopped_{false};
  utils::Thread loop_;
};
