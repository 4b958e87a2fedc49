/*
 * Asks for a page range and passes it on only after checking it. ShowChoosePage stores the limits
 * and the callback and prefills the fields; OnOk reads them back, refuses a bad range with a
 * message, and otherwise lets the callback decide whether the popup closes.
 */
#include "app/pdf/choose_page_controller.h"

#include <cwchar>
#include <iterator>
#include <utility>

#include "app/pdf/pdf_page_rules.h"
#include "gui/label.h"

gui::CEdit* CPDFChoosePageController::Edit(const wchar_t* name) const {
  return dynamic_cast<gui::CEdit*>(FindView(name));
}

void CPDFChoosePageController::ShowError(const std::wstring& text) {
  if (auto* label = dynamic_cast<gui::CLabel*>(FindView(L"error"))) label->SetText(text);
}

void CPDFChoosePageController::OnOk() {
  // The asking_ flag is set while the callback runs, so a second OK arriving from inside it is
  // ignored.
  if (IsClosed() || asking_) return;
  // Holds the popup alive if the callback drops the last outside reference.
  const std::shared_ptr<CPopupController> self = weak_from_this().lock();
  const gui::CEdit* start = GetStartEdit();
  const gui::CEdit* end = GetEndEdit();
  const int32_t first = ReadPageNumber(start != nullptr ? start->GetText() : std::wstring());
  const int32_t last = ReadPageNumber(end != nullptr ? end->GetText() : std::wstring());
  // Equal numbers pass as a single page. With limits 1..10, 9 to 2 stops here and 3 to 12 at the
  // next check.
  if (last < first) {
    ShowError(L"不支持倒叙转换，起始页码应小于截止页码");
    return;
  }
  if (first < smallest_ || last > largest_) {
    wchar_t text[96];
    swprintf(text, std::size(text), L"请设置页面范围:%d-%d", smallest_, largest_);
    ShowError(text);
    return;
  }
  bool accepted = true;
  if (on_range_) {
    asking_ = true;
    // The copy keeps the callable intact if on_range_ is replaced during the call.
    const OkCallback fn = on_range_;
    accepted = fn(first, last);
    asking_ = false;
  }
  // The callback may have closed the popup itself; the base OnOk is then skipped.
  if (accepted && !IsClosed()) CPopupController::OnOk();
}

std::shared_ptr<CPDFChoosePageController> ShowChoosePage(os::HWND parent, int32_t smallest,
                                                         int32_t largest,
                                                         const std::wstring& message,
                                                         CPDFChoosePageController::OkCallback on_ok,
                                                         const std::wstring& layout) {
  auto popup = std::make_shared<CPDFChoosePageController>();
  popup->smallest_ = smallest;
  popup->largest_ = largest;
  popup->on_range_ = std::move(on_ok);
  popup->CenterOver(parent);
  if (popup->LoadLayout(layout)) {
    for (auto [edit, value] :
         {std::pair{popup->GetStartEdit(), smallest}, std::pair{popup->GetEndEdit(), largest}}) {
      if (edit == nullptr) continue;
      edit->SetText(std::to_wstring(value));
      edit->SetDigitsOnly(true);
    }
    auto* hint = dynamic_cast<gui::CLabel*>(popup->FindView(L"message"));
    if (hint != nullptr && !message.empty()) hint->SetText(message);
  }
  popup->KeepAlive();
  popup->Show();
  return popup;
}
