// The shared tooltip: one topmost popup of the class "tooltips_class32", shared by every
// window, that shows the tooltip text of the view under a resting pointer. The class is ours:
// a small window of the window layer that answers the tooltip messages it needs and draws
// its text with the render library, wrapped at the maximum tip width.
#pragma once

#include <string>

#include "platform/window.h"

namespace gui {

inline constexpr const wchar_t* kTooltipClassName = L"tooltips_class32";

// Tooltip styles and messages.
inline constexpr DWORD TTS_ALWAYSTIP = 0x01;
inline constexpr DWORD TTS_NOPREFIX = 0x02;
inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTM_TRACKACTIVATE = 0x0400 + 17;
inline constexpr UINT TTM_SETMAXTIPWIDTH = 0x0400 + 24;
inline constexpr UINT TTM_ADDTOOLW = 0x0400 + 50;
inline constexpr UINT TTM_SETTOOLINFOW = 0x0400 + 54;

struct TOOLINFOW {
  UINT cbSize = sizeof(TOOLINFOW);
  UINT uFlags = 0;
  os::HWND hwnd = 0;
  std::uintptr_t uId = 0;
  os::RECT rect;
  void* hinst = nullptr;
  const wchar_t* lpszText = nullptr;
};

// Registers "tooltips_class32" with the window layer (once).
void RegisterTooltipClass();

class Tooltip {
 public:
  // Creates the shared window; later calls do nothing while it exists.
  static void Create(void* instance);
  // Shows the text near the pointer; an empty text hides the tip.
  static void Show(const std::wstring& text);
  static void Hide();
  static void Destroy();
  // The shared window (0 before Create) and whether the tip is showing.
  static os::HWND GetHWND();
  static bool IsShowing();
  static std::wstring GetText();
};

}  // namespace gui
