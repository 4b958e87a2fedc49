// The difficult-document list of an image page: the conversion the server keeps working on
// goes here and is followed like any conversion list's task. The page hears how many it
// holds, to show or hide its tab.
#pragma once

#include "app/pages/convert_controller.h"

class CImageConvertKnottyListControllerDelegate {
 public:
  virtual ~CImageConvertKnottyListControllerDelegate() = default;
  virtual void OnKnottyCountChanged(int count) = 0;
};

class CImageConvertKnottyListController : public CConvertController {
 public:
  void SetKnottyDelegate(CImageConvertKnottyListControllerDelegate* page) { knotty_ = page; }

  int GetItemCount(gui::CListBody* body) override;
  // The list is shown or hidden as asked; its output bar never shows.
  void Refresh(bool visible, bool reload) override;

  // The server still works on it: the page said so once, further reports change nothing.
  void OnTaskKnotty(CKMConvertTask* task) override {}

  // The list follows the task from now on.
  void AddKnottyTask(const ConvertTaskPtr& task);

 private:
  CImageConvertKnottyListControllerDelegate* knotty_ = nullptr;
};
