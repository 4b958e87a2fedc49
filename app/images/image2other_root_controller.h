// The image pages (JPG to PDF, JPG to Word): the listed pictures are packed, in list order,
// into one archive that one online conversion turns into one document named after the first
// picture. A progress popup follows the single running conversion; one the server keeps
// working on moves to the difficult-document tab.
#pragma once

#include <memory>
#include <string>

#include "app/common/progress_controller.h"
#include "app/images/image_archive.h"
#include "app/images/image_controller.h"
#include "app/images/image_knotty_list_controller.h"
#include "app/pages/output_controller.h"
#include "app/pages/output_name.h"
#include "app/pages/tf_controller.h"
#include "core/http_client.h"
#include "engine/convert_task_delegate.h"

class CTaskEventRelay;

// Registers the page class for the two image conversions with the categories.
void RegisterImagePages();

class CImage2OtherRootController : public CTFController,
                                   public CKMConvertTaskDelegate,
                                   public CImageConvertKnottyListControllerDelegate {
 public:
  static constexpr const wchar_t* kRootLayout = L"image_root.xml";
  static constexpr const wchar_t* kFailedText = L"转换失败，请联系我们";
  static constexpr const wchar_t* kKnottyText = L"疑难件正在转换中，请稍等...";
  static constexpr const wchar_t* kUnconvertibleText = L"该文档无法转换,请选择其他文件";
  static constexpr const wchar_t* kStillRunningText = L"转换正在进行,关闭后请到转换记录中查看";
  static constexpr const wchar_t* kSucceededText = L"转换成功";
  static constexpr int kOpenLeftWithKnottyTab = 332;
  static constexpr int kOpenLeft = 228;

  CImage2OtherRootController();
  ~CImage2OtherRootController() override;

  void OnClick(gui::CView* view) override;
  // Builds the three tabs from "image_root.xml"; `layout` is not used.
  gui::CView* CreateView(const std::wstring& layout) override;
  void ShowCompletedPage(CConvertController* list) override;

  // Packs the pictures and asks the price of one conversion.
  virtual void StartConversion();

  // ---- Task events, through the relay on the UI thread; only the running task's count ----
  void OnTaskProgress(CKMConvertTask* task, float progress) override;
  void OnTaskOutputs(CKMConvertTask* task,
                     std::shared_ptr<std::vector<std::wstring>> outputs) override {}
  void OnTaskOutput(CKMConvertTask* task, const std::wstring& path) override;
  void OnTaskError(CKMConvertTask* task, const std::wstring& text) override;
  void OnTaskKnotty(CKMConvertTask* task) override;
  void OnTaskUnconvertible(CKMConvertTask* task) override;
  std::wstring GetOutputFolder(CKMConvertTask* task) override;

  void OnKnottyCountChanged(int count) override;

  // "Doc Cache/JPG/" in the data folder.
  static std::wstring GetImageOutputFolder();

  // ---- For the tests and the main window ----
  const std::shared_ptr<CImageController>& GetImageController() const { return images_; }
  const std::shared_ptr<COutputController>& GetOutputController() const { return output_; }
  const std::shared_ptr<CImageConvertKnottyListController>& GetKnottyList() const {
    return knotty_;
  }
  const ConvertTaskPtr& GetRunningTask() const { return running_; }
  CProgressController* GetProgressPopup() const { return popup_.get(); }
  // The archive of the running conversion; empty when none.
  std::wstring GetArchivePath() const { return archive_ ? archive_->GetPath() : L""; }
  const std::wstring& GetOutputPath() const { return output_path_; }

 private:
  void AskPrice(const ConvertTaskPtr& task);
  void StartRunningTask(const ConvertTaskPtr& task);
  void CancelRunningTask(const ConvertTaskPtr& task);
  void OnProgressClosed();
  // The running task's end: its popup closes and the page forgets it and its archive.
  void ForgetRunningTask();
  void OnSucceeded(const std::wstring& path);
  void OnFailed(const std::wstring& text);
  void OnKnotty();
  // Runs `fn` for `task` only while it is the running task.
  void PostForTask(CKMConvertTask* task, std::function<void()> fn);
  // What the running task reports to; made on first use, with the output folder.
  CTaskEventRelay* GetRelay();

  std::shared_ptr<CImageController> images_;
  std::shared_ptr<COutputController> output_;
  std::shared_ptr<CImageConvertKnottyListController> knotty_;
  PageTabs tabs_;
  ConvertTaskPtr running_;
  std::unique_ptr<CImageArchive> archive_;
  std::wstring output_path_;
  COutputNameLease output_lease_;
  CPopupHandle<CProgressController> popup_;
  CTaskEventRelay* relay_ = nullptr;
  // Last: the page's requests end before its members go.
  utils::Subscription http_requests_ = CancelHttpRequestsWhenGone(this);
};
