// Notices of the kit's controls ("setfocus", "killfocus", "return", "selectchanged"): a
// control posts one to the UI thread, and the window that handles the control's events
// receives it after the current message, while both still exist.
#pragma once

#include <memory>
#include <string>

namespace gui {
class CView;
}

namespace windowkit {

inline constexpr wchar_t kNoticeSetFocus[] = L"setfocus";
inline constexpr wchar_t kNoticeKillFocus[] = L"killfocus";
inline constexpr wchar_t kNoticeReturn[] = L"return";
inline constexpr wchar_t kNoticeSelectChanged[] = L"selectchanged";

struct TNotifyUI {
  std::wstring type;
  gui::CView* sender = nullptr;
};

class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(const TNotifyUI& msg) = 0;
  // Expires with the receiver, so a queued notice never reaches it afterwards.
  virtual std::weak_ptr<void> GetNoticeToken() const = 0;
};

// Queues `type` from `sender` for the receiver of the sender's events; dropped when the
// sender or the receiver is gone by then.
void PostNotice(gui::CView* sender, const wchar_t* type);

}  // namespace windowkit
