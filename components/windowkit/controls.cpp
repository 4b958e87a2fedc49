/*
 * Makes the edit, check box, option and web browser controls available as view tags, and has the
 * first three post notices to the window when their state changes. Each override wraps the base
 * control's behaviour and posts around it.
 */
#include "components/windowkit/controls.h"

#include <memory>
#include <mutex>

#include "components/windowkit/notify.h"
#include "components/windowkit/web_browser.h"
#include "gui/xml_load.h"

namespace windowkit {

void RegisterControls() {
  static std::once_flag once;
  // The three tags are registered once per process, while CWebBrowserUI::Register below runs on
  // every call.
  std::call_once(once, [] {
    gui::RegisterViewTag(CEditUI::kInterfaceName, [] { return std::make_shared<CEditUI>(); });
    gui::RegisterViewTag(CCheckBoxUI::kInterfaceName,
                         [] { return std::make_shared<CCheckBoxUI>(); });
    gui::RegisterViewTag(COptionUI::kInterfaceName, [] { return std::make_shared<COptionUI>(); });
  });
  CWebBrowserUI::Register();
}

void CEditUI::OnLButtonDown(int x, int y) {
  // Sampled before the base handler, which may open the edit window: only a change from closed to
  // open posts the notice, so a click in an open box posts none.
  const bool was_open = GetEditWnd() != nullptr && GetEditWnd()->IsOpen();
  gui::CEdit::OnLButtonDown(x, y);
  if (!was_open && GetEditWnd() != nullptr && GetEditWnd()->IsOpen()) {
    PostNotice(this, kNoticeSetFocus);
  }
}

void CEditUI::SetFocus() {
  const bool was_open = GetEditWnd() != nullptr && GetEditWnd()->IsOpen();
  BeginEdit();
  if (!was_open && GetEditWnd() != nullptr && GetEditWnd()->IsOpen()) {
    PostNotice(this, kNoticeSetFocus);
  }
}

void CEditUI::OnEditEnd(gui::CEditWnd* edit) {
  gui::CEdit::OnEditEnd(edit);
  PostNotice(this, kNoticeKillFocus);
}

void CEditUI::OnReturn(gui::CEditWnd* edit) {
  // The typed text is the box's before the window hears of Enter.
  SetText(edit->GetText());
  PostNotice(this, kNoticeReturn);
  gui::CEdit::OnReturn(edit);
}

void CCheckBoxUI::SetSelected(bool selected) {
  const bool changed = IsSelected() != selected;
  gui::CCheckBox::SetSelected(selected);
  if (changed) PostNotice(this, kNoticeSelectChanged);
}

// With A selected among A, B and C, selecting B posts for B, then A; C was already clear and stays
// silent. The nested calls pass false and return before the loop, so they don't recurse further.
void COptionUI::SetSelected(bool selected) {
  CCheckBoxUI::SetSelected(selected);
  if (!selected || GetParent() == nullptr) return;
  gui::CView* parent = GetParent();
  for (int i = 0; i < parent->GetChildCount(); ++i) {
    auto* other = dynamic_cast<COptionUI*>(parent->GetChildAt(i).get());
    if (other != nullptr && other != this) other->SetSelected(false);
  }
}

}  // namespace windowkit
