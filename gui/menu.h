// Context menus: ordinary framework windows built from a menu layout. Entries are views;
// choosing one is an ordinary queued click on the entry, delivered to the menu's handler after
// the menu has closed itself (on any button release inside it, or when it loses the focus).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "gui/child_layout_container.h"
#include "gui/frame.h"
#include "gui/label.h"
#include "gui/window.h"

namespace gui {

class CMenuWnd : public CWindow, public std::enable_shared_from_this<CMenuWnd> {
 public:
  // A menu window owned by `owner`, built from the layout text or file, whose entries'
  // clicks go to `handler`, placed at the screen point (x, y) with the given size, shown and
  // focused. Null when the window or its layout cannot be made. The menu keeps itself alive
  // until the clicks it queued have been delivered after it closed, so the caller may drop it.
  static std::shared_ptr<CMenuWnd> Popup(CWindow* owner, const std::wstring& layout_path,
                                         IEventHandler* handler, int x, int y, int width,
                                         int height);
  static std::shared_ptr<CMenuWnd> PopupFromText(CWindow* owner, std::string_view layout,
                                                 IEventHandler* handler, int x, int y, int width,
                                                 int height);

  BOOL ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD map_id) override;
  bool IsOpen() const { return GetHWND() != 0; }

 protected:
  LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  static std::shared_ptr<CMenuWnd> Open(CWindow* owner, IEventHandler* handler,
                                        const std::function<bool(CMenuWnd*)>& load, int x, int y,
                                        int width, int height);
  // Lets go of the menu's hold on itself once the UI queue has run what is queued now.
  void ReleaseLater();

  // The menu's hold on itself while its native window exists.
  std::shared_ptr<CMenuWnd> self_;
};

class CMenuView : public CVerticalContainer {
 public:
  KELM_VIEW_CLASS(L"MenuView", CVerticalContainer)
  CMenuView();
};

class CMenuItem : public CFrame {
 public:
  KELM_VIEW_CLASS(L"MenuItem", CFrame)
  CMenuItem();
  // The entry's state also shows on its direct children (labels, icons).
  void SetEnabled(bool enabled) override;
  void SetHover(bool hover) override;
  void SetPushed(bool pushed) override;
};

class CMenuLabelItem : public CMenuItem {
 public:
  KELM_VIEW_CLASS(L"MenuLabelItem", CMenuItem)
  CMenuLabelItem();
  void SetEnabled(bool enabled) override;
  void SetHover(bool hover) override;
  void SetPushed(bool pushed) override;
  CLabel* GetLabel() const { return label_.get(); }

 private:
  std::shared_ptr<CLabel> label_;
};

}  // namespace gui
