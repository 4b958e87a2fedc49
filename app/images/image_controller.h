// The picture list of an image page: the ordered pictures of one process-wide image list,
// added by the open dialog or by dropping files, removed by a row's "item-delete", and
// reordered by dragging a row onto another. The output bar shows only while a picture is
// listed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/common/my_base_controllers.h"
#include "app/images/image_list.h"
#include "core/lifetime.h"
#include "gui/list_body.h"

class CImageController : public gui::IListBodyDelegate,
                         public gui::IListBodyDataSource,
                         public CMyBaseViewController,
                         public utils::SafeArrayObserver {
 public:
  static constexpr const wchar_t* kLayout = L"tf_image_transfroming.xml";
  static constexpr const wchar_t* kDialogDescription = L"JPG文件(%s)";

  explicit CImageController(ImageList& images);
  ~CImageController() override;
  CImageController(const CImageController&) = delete;
  CImageController& operator=(const CImageController&) = delete;

  // Loads the list's layout and becomes its controller; null when the layout does not load.
  gui::ViewPtr CreateView();
  // The output bar, shown only while a picture is listed.
  void SetOutputBar(gui::CView* bar);

  // The open dialog over the page's window; true when a picture was added.
  bool OpenFiles();
  void ClearImages();
  // Appends the pictures the filter accepts and the list lacks, in order; how many.
  int AddPictures(const std::vector<std::wstring>& paths);
  void ReloadList();

  ImageList& GetImages() const { return images_; }
  gui::CList* GetList() const { return list_; }

  void OnClick(gui::CView* view) override;
  void OnDropFiles(gui::CView* view, const std::vector<std::wstring>& paths) override;
  int GetItemCount(gui::CListBody* body) override;
  gui::CItem* GetItemView(gui::CListBody* body, int index) override;
  void OnItemsMoved(std::vector<int> sources, int target) override;
  // Any thread, under the array's lock: only posts a reload.
  void OnArrayChanged(utils::SafeArrayBase* array) override;

 private:
  ImageList& images_;
  gui::ViewPtr view_;
  gui::CList* list_ = nullptr;
  gui::CView* output_bar_ = nullptr;
  utils::LifeAnchor life_;
  // The list may outlive this controller inside a window's tree: it forgets it. The array
  // stops reporting first, before a worker's report could reach the anchor above.
  utils::Subscription list_source_;
  utils::Subscription list_delegate_;
  utils::Subscription images_observed_;
};
