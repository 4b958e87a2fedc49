// The rows of the conversion pages: a document waiting for conversion, and a finished output.
// Each row class reads its layout file once per run and builds every later row from it; a
// row whose layout did not load has no children and its setters change nothing.
#pragma once

#include <string>

#include "gui/list_body.h"

namespace gui {
class CImageView;
class CLabel;
class CProgress;
class CView;
}  // namespace gui

// Applies the cached layout `layout` (a name under "skin/xml/", or a full path) to `row`:
// the file is read on the first call for that layout only. False when it did not load.
bool ApplyRowTemplate(gui::CView* row, const std::wstring& layout);

class CTFItemUI : public gui::CItem {
 public:
  static constexpr const wchar_t* kViewName = L"AlbumListItem";
  static constexpr const wchar_t* kLayout = L"tf_transfroming_item.xml";

  CTFItemUI();

  // Builds the children from the class's layout; called by the list that makes the row.
  virtual void LoadTemplate();
  virtual void SetIcon(const std::wstring& path);
  virtual void SetTitle(const std::wstring& text);
  // The size text; the layout's SetSize(width, height) stays reachable.
  using gui::CItem::SetSize;
  virtual void SetSize(const std::wstring& text);
  // 0.0 to 1.0; shown as a truncated percentage.
  virtual void SetProgress(float progress);
  virtual void SetChecked(bool checked);
  virtual void SetRunning(bool running) {}
  virtual void SetDeleteEnabled(bool enabled);
  virtual void SetControlsEnabled(bool enabled);

  gui::CView* GetCheck() const { return check_; }
  gui::CView* GetStart() const { return start_; }
  gui::CView* GetPause() const { return pause_; }
  gui::CView* GetDelete() const { return delete_; }
  gui::CProgress* GetProgressView() const { return progress_; }

 protected:
  // The layout this class's rows are built from; derived rows name their own.
  virtual std::wstring GetLayoutName() const { return kLayout; }
  // Applies `layout` and finds the named children; derived rows find theirs after it.
  void ApplyTemplate(const std::wstring& layout);

 private:
  gui::CImageView* icon_ = nullptr;
  // A recycled row keeps its picture when the path is the same, so reloads decode nothing.
  std::wstring icon_path_;
  gui::CLabel* title_ = nullptr;
  gui::CLabel* size_ = nullptr;
  gui::CProgress* progress_ = nullptr;
  gui::CView* check_ = nullptr;
  gui::CView* start_ = nullptr;
  gui::CView* pause_ = nullptr;
  gui::CView* delete_ = nullptr;
};

class CTFCompletedItemUI : public gui::CItem {
 public:
  KELM_VIEW_CLASS(L"CTFCompletedItemUI", gui::CItem)

  static constexpr const wchar_t* kLayout = L"tf_completed_item.xml";

  // Ready when made: the layout is applied at once (`layout` is for tests).
  explicit CTFCompletedItemUI(const std::wstring& layout = kLayout);

  void SetIcon(const std::wstring& path);
  void SetTitle(const std::wstring& text);
  using gui::CItem::SetSize;
  void SetSize(const std::wstring& text);
  void SetTime(const std::wstring& text);

 private:
  gui::CImageView* icon_ = nullptr;
  std::wstring icon_path_;
  gui::CLabel* title_ = nullptr;
  gui::CLabel* size_ = nullptr;
  gui::CLabel* time_ = nullptr;
};

// "icon" of a row: the file itself when it exists, else the path under the skin folder.
void ShowRowIcon(gui::CImageView* icon, const std::wstring& path);
