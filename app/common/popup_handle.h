// A shown popup, owned by whoever showed it: when the handle goes (or on Reset) a popup still
// open closes without running its callbacks and lets go of them, so nothing calls back into
// an owner that has gone. Move-only; UI thread.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "app/common/popup_controller.h"

template <typename Popup>
class [[nodiscard]] CPopupHandle {
 public:
  CPopupHandle() = default;
  explicit CPopupHandle(std::shared_ptr<Popup> popup) : popup_(std::move(popup)) {}
  template <typename Other, typename = std::enable_if_t<std::is_convertible_v<Other*, Popup*>>>
  CPopupHandle(CPopupHandle<Other>&& other) noexcept : popup_(other.Take()) {}
  CPopupHandle(CPopupHandle&& other) noexcept : popup_(other.Take()) {}
  CPopupHandle& operator=(CPopupHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      popup_ = other.Take();
    }
    return *this;
  }
  CPopupHandle(const CPopupHandle&) = delete;
  CPopupHandle& operator=(const CPopupHandle&) = delete;
  ~CPopupHandle() { Reset(); }

  // Closes the popup now, unless it closed already; later calls do nothing.
  void Reset() {
    if (std::shared_ptr<Popup> popup = Take()) popup->Dismiss();
  }

  Popup* get() const { return popup_.get(); }
  Popup* operator->() const { return popup_.get(); }
  Popup& operator*() const { return *popup_; }
  explicit operator bool() const { return popup_ != nullptr; }
  // The popup, still owned by this handle: for a look that must not outlive it.
  std::weak_ptr<Popup> GetWeak() const { return popup_; }

 private:
  template <typename Other>
  friend class CPopupHandle;
  std::shared_ptr<Popup> Take() { return std::exchange(popup_, nullptr); }

  std::shared_ptr<Popup> popup_;
};
