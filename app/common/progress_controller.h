// The progress popup of a single long conversion: one bar over its owner. The owner moves the
// bar and closes the popup itself when the work ends; a close by the user ("ok", "cancel",
// "close") tells the owner through its close callback, exactly once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/common/popup_handle.h"
#include "gui/progress.h"

class CProgressController : public CPopupController {
 public:
  static constexpr const wchar_t* kLayout = L"progress.xml";

  // `value` is a fraction times 100 (0 to 100); the bar takes it truncated toward zero.
  // Nothing happens without a bar or once the popup closed.
  void SetProgress(float value);
  // Closes without running the close callback: the owner knows why it closes.
  void Close();
  // "close" and "cancel": closes, then runs the close callback.
  void OnCancel() override;

  // The bar, null when the layout has none or the popup closed.
  gui::CProgress* GetProgressBar() const;

 protected:
  void DropCallbacks() override;

 private:
  friend CPopupHandle<CProgressController> ShowProgress(os::HWND parent,
                                                        std::function<void()> on_close,
                                                        const std::wstring& layout);

  std::function<void()> on_close_;
  std::weak_ptr<gui::CView> progress_;
};

// A progress popup over `parent` at 0. `on_close` runs when the user closes it ("ok" runs it
// as the popup's OK callback); the owner should forget its handle there. `layout` is the
// skin's unless a test gives another.
CPopupHandle<CProgressController> ShowProgress(
    os::HWND parent, std::function<void()> on_close,
    const std::wstring& layout = CProgressController::kLayout);
