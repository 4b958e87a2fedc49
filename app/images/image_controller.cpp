#include "app/images/image_controller.h"

#include "app/images/image2pdf_item_ui.h"
#include "app/images/image_archive.h"
#include "core/file_util.h"
#include "core/path_util.h"
#include "gui/view_subscriptions.h"
#include "gui/xml_load.h"
#include "platform/dialogs.h"

CImageController::CImageController(ImageList& images)
    : images_(images), images_observed_(images_.Observe(this)) {}

CImageController::~CImageController() = default;

gui::ViewPtr CImageController::CreateView() {
  view_ = gui::CXMLLoad().LoadView(gui::ResolveSkinXmlPath(kLayout));
  if (!view_) return nullptr;
  SetView(view_.get());
  view_->SetDropFilter(CImageArchive::kPictureFilter);
  // The whole page takes drops and the big icon takes clicks, also where nothing is drawn.
  view_->SetMouseEnabled(true);
  if (gui::CView* open = FindView(L"center-open")) open->SetMouseEnabled(true);
  list_ = dynamic_cast<gui::CList*>(FindView(L"list"));
  if (list_ != nullptr) {
    list_source_ = gui::UseDataSource(*list_->GetListBody(), this);
    list_delegate_ = gui::UseDelegate(*list_->GetListBody(), this);
    list_->GetListBody()->SetDragEnabled(true);
  }
  return view_;
}

void CImageController::SetOutputBar(gui::CView* bar) {
  output_bar_ = bar;
  if (output_bar_ != nullptr) output_bar_->SetVisible(!images_.IsEmpty());
}

int CImageController::AddPictures(const std::vector<std::wstring>& paths) {
  int added = 0;
  for (const std::wstring& path : paths) {
    // Only pictures: a dropped folder or document never reaches the archive.
    if (!MatchesFilter(path, CImageArchive::kPictureFilter) || !IsRegularFile(path)) continue;
    added += images_.Add(path);
  }
  return added;
}

bool CImageController::OpenFiles() {
  const std::wstring pattern = CImageArchive::kPictureFilter;
  std::wstring description = kDialogDescription;
  description.replace(description.find(L"%s"), 2, pattern);
  const std::vector<std::wstring> chosen =
      os::ShowOpenFileDialog(GetHWND(), L"", {{description, pattern}}, true);
  if (chosen.empty() || AddPictures(chosen) == 0) return false;
  ReloadList();
  return true;
}

void CImageController::ClearImages() {
  images_.Clear();
  ReloadList();
}

void CImageController::ReloadList() {
  const bool any = !images_.IsEmpty();
  if (output_bar_ != nullptr) output_bar_->SetVisible(any);
  if (list_ == nullptr) return;
  // Shown before the reload: a hidden list lays nothing out.
  list_->SetVisible(any);
  list_->ReloadData();
  list_->Invalidate();
}

void CImageController::OnClick(gui::CView* view) {
  const std::wstring& name = view->GetName();
  if (name == L"center-open") {
    OpenFiles();
  } else if (name == L"item-delete") {
    // Row controls carry their row.
    auto* row = dynamic_cast<gui::CItem*>(static_cast<gui::CView*>(view->GetUserData()));
    if (row == nullptr) return;
    images_.RemoveAt(row->GetIndex());
    ReloadList();
  }
}

void CImageController::OnDropFiles(gui::CView*, const std::vector<std::wstring>& paths) {
  if (AddPictures(paths) > 0) ReloadList();
}

int CImageController::GetItemCount(gui::CListBody*) {
  const int count = static_cast<int>(images_.GetCount());
  if (output_bar_ != nullptr) output_bar_->SetVisible(count > 0);
  return count;
}

gui::CItem* CImageController::GetItemView(gui::CListBody* body, int index) {
  auto* row = body->TakeRow<CImage2PDFItemUI>();
  if (row->GetChildCount() == 0) row->LoadTemplate();
  row->SetIcon(images_.GetAt(index));
  return row;
}

void CImageController::OnItemsMoved(std::vector<int> sources, int target) {
  if (sources.empty()) return;
  const int source = sources.front();
  const std::wstring picture = images_.GetAt(source);
  if (picture.empty() || source == target) return;
  images_.RemoveAt(source);
  images_.Insert(picture, target);
  ReloadList();
}

void CImageController::OnArrayChanged(utils::SafeArrayBase*) {
  PostToUiThreadWhileAlive(life_.GetToken(), [this] { ReloadList(); });
}
