// The kit's input controls over gui's: an edit box, a check box and an option that tell their
// window of focus, Enter and selection changes through notices (notify.h). In layouts they
// are "KitEdit", "KitCheckBox" and "KitOption" and take the attributes of gui's "Edit" and
// "CheckBox".
#pragma once

#include "gui/button.h"
#include "gui/edit.h"

namespace windowkit {

// Registers the three element names and the web-browser control (web_browser.h) with the
// layout loader (once per process).
void RegisterControls();

// "setfocus" when typing starts, "killfocus" when it ends, "return" on Enter (the field then
// closes as gui's does, so "killfocus" follows).
class CEditUI : public gui::CEdit {
 public:
  static constexpr const wchar_t* kInterfaceName = L"KitEdit";

  void OnLButtonDown(int x, int y) override;
  void OnEditEnd(gui::CEditWnd* edit) override;
  void OnReturn(gui::CEditWnd* edit) override;
  // Opens the field and gives it the keyboard, as a click into it does.
  void SetFocus();
};

// "selectchanged" whenever the ticked state changes, by a click or by the program.
class CCheckBoxUI : public gui::CCheckBox {
 public:
  static constexpr const wchar_t* kInterfaceName = L"KitCheckBox";

  void SetSelected(bool selected) override;
};

// A check box that a click only selects; selecting it clears the options beside it under the
// same parent, each of which reports the change.
class COptionUI : public CCheckBoxUI {
 public:
  static constexpr const wchar_t* kInterfaceName = L"KitOption";

  COptionUI() { SetToggle(false); }
  void SetSelected(bool selected) override;
};

}  // namespace windowkit
