/*
 * Keeps fonts, brushes and per-device-context text settings in one process-wide store behind a
 * single mutex. Creating an object files its description or colour under a new number, which
 * painting code later trades back for the data. Device context settings appear on the first set
 * and last until ReleaseDCState.
 */
#include "platform/gdi.h"

#include <map>
#include <mutex>
#include <variant>

namespace os {
namespace {

struct DcState {
  COLORREF text = 0;
  int mode = OPAQUE;
};

// Fonts and brushes share one number sequence starting at 1, so 0 stays free for "none"; the
// variant tells them apart.
struct Objects {
  std::mutex lock;
  HGDIOBJ next = 1;
  std::map<HGDIOBJ, std::variant<FontDescription, COLORREF>> objects;
  std::map<HDC, DcState> dcs;
};

Objects& O() {
  static Objects objects;
  return objects;
}

}  // namespace

HFONT CreateFontW(int height, int, int, int, int weight, DWORD italic, DWORD underline,
                  DWORD strike_out, DWORD, DWORD, DWORD, DWORD, DWORD, const wchar_t* face) {
  FontDescription d;
  // The sign is dropped: -12 and 12 both store 12.
  d.height = height < 0 ? -height : height;
  d.weight = weight == 0 ? FW_NORMAL : weight;
  d.italic = italic != 0;
  d.underline = underline != 0;
  d.strike_out = strike_out != 0;
  d.face = face != nullptr ? face : L"";
  std::lock_guard lock(O().lock);
  const HGDIOBJ handle = O().next++;
  O().objects[handle] = std::move(d);
  return handle;
}

bool GetFontDescription(HFONT font, FontDescription* description) {
  std::lock_guard lock(O().lock);
  auto it = O().objects.find(font);
  // A brush's number fails here too, leaving the output untouched.
  if (it == O().objects.end() || !std::holds_alternative<FontDescription>(it->second)) return false;
  if (description != nullptr) *description = std::get<FontDescription>(it->second);
  return true;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  std::lock_guard lock(O().lock);
  const HGDIOBJ handle = O().next++;
  O().objects[handle] = color;
  return handle;
}

bool GetBrushColor(HBRUSH brush, COLORREF* color) {
  std::lock_guard lock(O().lock);
  auto it = O().objects.find(brush);
  if (it == O().objects.end() || !std::holds_alternative<COLORREF>(it->second)) return false;
  if (color != nullptr) *color = std::get<COLORREF>(it->second);
  return true;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard lock(O().lock);
  // A second delete of the same handle finds nothing and returns FALSE.
  return O().objects.erase(object) != 0 ? TRUE : FALSE;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  std::lock_guard lock(O().lock);
  // The first use inserts the defaults, so the old colour returned is 0.
  DcState& s = O().dcs[hdc];
  const COLORREF old = s.text;
  s.text = color;
  return old;
}

COLORREF GetTextColor(HDC hdc) {
  std::lock_guard lock(O().lock);
  // A lookup with find keeps a mere read from adding an entry.
  auto it = O().dcs.find(hdc);
  return it == O().dcs.end() ? 0 : it->second.text;
}

int SetBkMode(HDC hdc, int mode) {
  std::lock_guard lock(O().lock);
  DcState& s = O().dcs[hdc];
  const int old = s.mode;
  s.mode = mode;
  return old;
}

void ReleaseDCState(HDC hdc) {
  std::lock_guard lock(O().lock);
  // Otherwise a later context with the same handle value would inherit these settings.
  O().dcs.erase(hdc);
}

}  // namespace os
