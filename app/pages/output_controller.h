// The output folder of a conversion list: the default folder of each conversion under
// "Doc Cache/" in the data folder, the check every page makes before it starts anything, and
// the stand-alone bar ("output-label", "output", "explorerDir") of the pages that build no
// conversion list of their own.
#pragma once

#include <string>

#include "app/common/my_base_controllers.h"
#include "core/lifetime.h"
#include "engine/convert_type.h"
#include "gui/view.h"

namespace gui {
class CEdit;
class CView;
}  // namespace gui

// "Word/", "Merge/"...: the folder of the code under "Doc Cache/"; empty for "Doc Cache/" itself.
std::wstring OutputSubfolder(ConvertTypeCode code);
// <data folder>Doc Cache/<sub-folder>, with a trailing separator; not created.
std::wstring DefaultOutputFolder(ConvertTypeCode code);

enum class OutputFolderState { kReady, kEmpty, kUnwritable };
// Creates a missing folder and checks that a file can be written into it.
OutputFolderState PrepareOutputFolder(const std::wstring& folder);
// What a page does before it starts anything: an empty folder gives "请选中文档的输出路径",
// one that cannot be made or written "无法写入输出路径：<folder>"; false then.
bool CheckOutputFolder(CMyBaseViewController* page, const std::wstring& folder);

// Where the bar's buttons lead, shared by the lists' bars and COutputController.
void ChooseOutputFolderInto(gui::CEdit* field, os::HWND owner);
void OpenOutputFolderOf(const gui::CEdit* field);

class COutputController : public CMyBaseViewController {
 public:
  COutputController() = default;
  ~COutputController() override;

  void OnClick(gui::CView* view) override;
  virtual void OpenOutputFolder();

  // Loads the bar, keeps "output-label" and becomes the bar's controller; null when it does
  // not load.
  gui::CView* CreateView(const std::wstring& layout);
  void SetOutputFolder(const std::wstring& text);
  std::wstring GetOutputFolder() const;
  bool CheckOutputFolder();
  void ChooseOutputFolder();
  // The page whose click handler gets the bar's other clicks.
  void SetOwner(gui::IEventHandler* owner) { owner_ = owner; }
  gui::CEdit* GetField() const { return field_; }

 private:
  gui::ViewPtr root_;
  gui::CEdit* field_ = nullptr;
  gui::IEventHandler* owner_ = nullptr;
  // The bar may outlive its controller inside a window's tree: it forgets it, then leaves.
  utils::Subscription root_in_tree_;
  utils::Subscription root_attached_;
};
