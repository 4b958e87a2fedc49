#include "app/images/image_knotty_list_controller.h"

int CImageConvertKnottyListController::GetItemCount(gui::CListBody* body) {
  const int count = CConvertController::GetItemCount(body);
  if (knotty_ != nullptr) knotty_->OnKnottyCountChanged(count);
  return count;
}

void CImageConvertKnottyListController::Refresh(bool visible, bool reload) {
  if (GetList() != nullptr && GetList()->IsVisible() != visible) GetList()->SetVisible(visible);
  if (GetOutputBar() != nullptr && GetOutputBar()->IsVisible()) GetOutputBar()->SetVisible(false);
  if (reload) ReloadList();
}

void CImageConvertKnottyListController::AddKnottyTask(const ConvertTaskPtr& task) {
  if (!task) return;
  if (GetTaskList() != nullptr) GetTaskList()->AddTask(task);
  task->SetDelegate(this);
  // Shown first: a hidden list would not count its rows, and the tab would stay hidden.
  Refresh(true, true);
}
