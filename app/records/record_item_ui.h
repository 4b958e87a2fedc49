// The row of a server conversion record: kind icon, result name, size, finish time and the
// conversion's name. Built from "convertlist_item.xml" when constructed; the layout file is
// read once per run.
#pragma once

#include <string>

#include "gui/list_body.h"
#include "skin_layouts/convertlist_item.h"

class CRecordItemUI : public gui::CItem {
 public:
  KELM_VIEW_CLASS(L"CRecordItemUI", gui::CItem)

  static constexpr const wchar_t* kLayout = L"convertlist_item.xml";

  CRecordItemUI();

  using gui::CItem::SetSize;  // the view's own size stays reachable
  // Each setter skips a child the layout lacks.
  void SetIcon(const std::wstring& path);
  void SetTitle(const std::wstring& text);
  void SetSize(const std::wstring& text);
  void SetTime(const std::wstring& text);
  void SetConvertType(const std::wstring& text);

 private:
  skin::ConvertlistItemLayout views_;
};
