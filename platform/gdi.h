// The few GDI objects the edit control and its owners share: fonts made from a description,
// solid brushes, and the text colour and background mode a device context carries while a
// control paints. Handles are small numbers; DeleteObject frees fonts and brushes alike.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace os {

using HGDIOBJ = std::uint32_t;  // 0 = none
using HFONT = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using COLORREF = DWORD;  // 0x00BBGGRR

inline constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr DWORD DEFAULT_CHARSET = 1;
inline constexpr DWORD OUT_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
inline constexpr DWORD DEFAULT_QUALITY = 0;
inline constexpr DWORD FF_SWISS = 0x20;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

struct FontDescription {
  int height = 0;  // pixel height of the em box; 0 = the default size
  int weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  std::wstring face;
};

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_family, const wchar_t* face);
// False for a handle that is not a live font.
bool GetFontDescription(HFONT font, FontDescription* description);
HBRUSH CreateSolidBrush(COLORREF color);
bool GetBrushColor(HBRUSH brush, COLORREF* color);
BOOL DeleteObject(HGDIOBJ object);

// Per device context, while it paints; the previous value is returned.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);  // black when never set
int SetBkMode(HDC hdc, int mode);
// Forgets what was set on a device context that is going away.
void ReleaseDCState(HDC hdc);

}  // namespace os
