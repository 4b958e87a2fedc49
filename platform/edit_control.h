// The "EDIT" window class: a single-line text field drawn with pango, with a caret,
// selection by mouse and keys, clipboard cut/copy/paste, password masking, a length limit and
// digits-only input. Text arrives as WM_CHAR, one per character, whether typed or composed by
// an input method. The field's text is its window text. It asks its parent for colours with
// WM_CTLCOLOREDIT before painting and tells it of changes with WM_COMMAND (EN_CHANGE).
#pragma once

#include "platform/gdi.h"
#include "platform/window.h"

namespace os {

inline constexpr const wchar_t* kEditClassName = L"EDIT";

// Styles.
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_NUMBER = 0x2000;

// Messages.
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_CLEAR = 0x0303;
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_SCROLLCARET = 0x00B7;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;

// Notifications (high word of WM_COMMAND's wParam).
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_MAXTEXT = 0x0501;

// The limit a new field has and EM_LIMITTEXT 0 restores.
inline constexpr int kEditDefaultLimit = 30000;
inline constexpr int kEditMaxLimit = 0x7FFFFFFE;

// Registers the class (once); call before creating the first field.
void RegisterEditClass();
// The class's window procedure, for classes built on it (superclassing).
LRESULT EditWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// What the field shows now: the selection (character offsets), the caret, the first shown
// pixel column, and the characters drawn (masked for passwords).
struct EditView {
  int selection_start = 0;
  int selection_end = 0;
  int caret = 0;
  int scroll_x = 0;
  std::wstring shown;
};
bool GetEditView(HWND hwnd, EditView* view);

}  // namespace os
