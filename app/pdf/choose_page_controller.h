// The popup that restricts a PDF's conversion to a page range: two digit-only fields, first
// and last page, checked against the document's pages before the caller hears of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/common/popup_controller.h"
#include "gui/edit.h"

class CPDFChoosePageController : public CPopupController {
 public:
  static constexpr const wchar_t* kLayout = L"tf_choose_page.xml";
  // True accepts the range and closes the popup; false keeps it open.
  using OkCallback = std::function<bool(int32_t first, int32_t last)>;

  // "ok": a range outside smallest..largest or reversed is refused in "error" and the popup
  // stays; any other goes to the callback.
  void OnOk() override;

  gui::CEdit* GetStartEdit() const { return Edit(L"start-edit"); }
  gui::CEdit* GetEndEdit() const { return Edit(L"end-edit"); }

 private:
  friend std::shared_ptr<CPDFChoosePageController> ShowChoosePage(os::HWND parent, int32_t smallest,
                                                                  int32_t largest,
                                                                  const std::wstring& message,
                                                                  OkCallback on_ok,
                                                                  const std::wstring& layout);

  gui::CEdit* Edit(const wchar_t* name) const;
  void ShowError(const std::wstring& text);

  OkCallback on_range_;
  int32_t smallest_ = 1;
  int32_t largest_ = 1;
  bool asking_ = false;
};

// Shows the popup over `parent` with `smallest` and `largest` in the fields and `message`
// (when not empty) as its hint. `layout` is the skin's unless a test gives another.
std::shared_ptr<CPDFChoosePageController> ShowChoosePage(
    os::HWND parent, int32_t smallest, int32_t largest, const std::wstring& message,
    CPDFChoosePageController::OkCallback on_ok,
    const std::wstring& layout = CPDFChoosePageController::kLayout);
