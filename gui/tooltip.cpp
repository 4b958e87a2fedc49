/*
 * Shows one wrapped text popup beneath the pointer, with its window handle and state in a single
 * process-wide record. Show makes the window if needed, then sends it the text and the activation
 * as messages; TooltipProc stores both in the record, and Place sizes, positions and reveals the
 * popup or hides it. Paint later breaks the stored text again with the same font and width, so its
 * lines match the size Place computed. A tool must be registered before activation takes effect,
 * which Create does right after making the window.
 */
#include "gui/tooltip.h"

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "components/render/kelm_render.h"

namespace gui {
namespace {

constexpr int kPadding = 4;
constexpr int kDefaultMaxWidth = 512;
constexpr int kCursorGap = 20;
constexpr GUIColor kBackground = 0xFFFFFFFFu;  // surface
constexpr GUIColor kBorder = 0xFFE3E6EBu;      // line
constexpr GUIColor kTextColor = 0xFF1F2329u;   // primary text

// The state of one tooltip window (the program makes one).
struct TipState {
  std::wstring text;
  int max_width = kDefaultMaxWidth;
  bool active = false;
  bool has_tool = false;
};

struct Shared {
  os::HWND hwnd = 0;
  TipState state;
};

Shared& TheTip() {
  static Shared shared;
  return shared;
}

GUIFontPtr MakeFont() {
  GUIFontPtr font(GUIRenderCreateFont());
  font->SetSize(12);
  return font;
}

// The lines of the text broken to the maximum width, and the size they need.
std::vector<std::wstring> BreakLines(const std::wstring& text, int max_width, GUISize* size) {
  std::vector<std::wstring> lines;
  GUIRenderPtr probe(GUIRenderCreateRender(1, 1, 1));
  GUIFontPtr font = MakeFont();
  *size = {0, 0};
  if (!probe) return lines;
  std::wstring_view rest(text);
  while (!rest.empty()) {
    GUISize line;
    // Room for text is the width less both paddings: 512 leaves 504. The floor of 1 covers a
    // maximum narrower than the paddings.
    int count = probe->FitText(rest, font.get(), std::max(1, max_width - 2 * kPadding), &line);
    if (count <= 0) count = 1;  // a glyph wider than the tip still shows
    const auto n = static_cast<size_t>(std::min<int>(count, static_cast<int>(rest.size())));
    lines.emplace_back(rest.substr(0, n));
    probe->MeasureText(lines.back(), font.get(), &line);
    // Lines stack, so the widest sets the width and the heights add up: 300 and 180 wide at 16
    // high, with padding added below, need 308 by 40.
    size->cx = std::max(size->cx, line.cx);
    size->cy += line.cy;
    rest.remove_prefix(n);
  }
  size->cx += 2 * kPadding;
  size->cy += 2 * kPadding;
  return lines;
}

void Place(os::HWND hwnd, TipState& state) {
  // An active tip without text is hidden too, so clearing the text of a showing tip removes the
  // popup.
  if (!state.active || state.text.empty()) {
    os::ShowWindow(hwnd, os::SW_HIDE);
    return;
  }
  GUISize size;
  BreakLines(state.text, state.max_width, &size);
  os::POINT cursor;
  os::GetCursorPos(&cursor);
  os::SetWindowPos(hwnd, os::HWND_TOPMOST, cursor.x, cursor.y + kCursorGap, size.cx, size.cy,
                   os::SWP_NOACTIVATE | os::SWP_NOOWNERZORDER | os::SWP_SHOWWINDOW);
  os::InvalidateRect(hwnd, nullptr, FALSE);
}

void Paint(os::HWND hwnd, const TipState& state) {
  os::PAINTSTRUCT ps;
  os::HDC hdc = os::BeginPaint(hwnd, &ps);
  os::RECT rc;
  os::GetClientRect(hwnd, &rc);
  // Drawing goes to an off-screen surface that is copied over in one step below; the floor of 1
  // keeps the surface from having no size when the client area is empty.
  GUIRenderPtr render(GUIRenderCreateRender(0, std::max(1L, static_cast<long>(rc.right)),
                                            std::max(1L, static_cast<long>(rc.bottom))));
  if (render && hdc != nullptr) {
    render->FillRect(kBackground, {0, 0, rc.right, rc.bottom});
    render->StrokeRect(kBorder, {0, 0, rc.right, rc.bottom}, 1);
    GUISize size;
    GUIFontPtr font = MakeFont();
    int y = kPadding;
    for (const std::wstring& line : BreakLines(state.text, state.max_width, &size)) {
      GUISize line_size;
      render->MeasureText(line, font.get(), &line_size);
      render->DrawText(line, kTextColor, font.get(), {kPadding, y, line_size.cx, line_size.cy});
      y += line_size.cy;
    }
    cairo_set_source_surface(hdc, render->GetSurface(), 0, 0);
    cairo_paint(hdc);
  }
  // Pairs with BeginPaint even when no renderer could be made.
  os::EndPaint(hwnd, &ps);
}

LRESULT TooltipProc(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Shared& tip = TheTip();
  TipState& state = tip.state;
  switch (msg) {
    case TTM_ADDTOOLW:
    case TTM_SETTOOLINFOW: {
      const auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
      if (info == nullptr) return 0;
      state.has_tool = true;
      // The text is copied, so the sender's pointer has to last only for the message; null counts
      // as empty.
      state.text = info->lpszText != nullptr ? info->lpszText : L"";
      if (msg == TTM_SETTOOLINFOW && state.active) Place(hwnd, state);
      return 1;
    }
    case TTM_SETMAXTIPWIDTH: {
      const int old = state.max_width;
      state.max_width = static_cast<int>(lParam) > 0 ? static_cast<int>(lParam) : kDefaultMaxWidth;
      return old;
    }
    case TTM_TRACKACTIVATE:
      state.active = wParam != 0 && state.has_tool;
      Place(hwnd, state);
      return 0;
    case os::WM_PAINT:
      Paint(hwnd, state);
      return 0;
    case os::WM_ERASEBKGND:
      // Claims the erase, since Paint fills the whole client area itself.
      return 1;
    case os::WM_NCHITTEST:
      // Lets the pointer reach the window underneath, so the tip does not take hover or clicks
      // from it.
      return os::HTTRANSPARENT;
    default:
      return os::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterTooltipClass() {
  static const bool registered = [] {
    os::WNDCLASS wc;
    wc.lpfnWndProc = TooltipProc;
    wc.hCursor = os::IDC_ARROW;
    wc.lpszClassName = kTooltipClassName;
    return os::RegisterClass(&wc) != FALSE;
  }();
  (void)registered;
}

void Tooltip::Create(void*) {
  Shared& tip = TheTip();
  if (tip.hwnd != 0 && os::IsWindow(tip.hwnd)) return;
  RegisterTooltipClass();
  // A window destroyed elsewhere leaves its old text and flags in the record, so a new one starts
  // from defaults.
  tip.state = TipState{};
  tip.hwnd =
      os::CreateWindowEx(os::WS_EX_TOPMOST | os::WS_EX_TOOLWINDOW, kTooltipClassName, L"",
                         os::WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 1, 1, 0, nullptr);
  if (tip.hwnd == 0) return;
  os::SetWindowPos(tip.hwnd, os::HWND_TOPMOST, 0, 0, 0, 0,
                   os::SWP_NOMOVE | os::SWP_NOSIZE | os::SWP_NOACTIVATE);
  TOOLINFOW info;
  info.uFlags = TTF_IDISHWND;
  info.lpszText = L"";
  os::SendMessage(tip.hwnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  os::SendMessage(tip.hwnd, TTM_SETMAXTIPWIDTH, 0, kDefaultMaxWidth);
}

void Tooltip::Show(const std::wstring& text) {
  if (text.empty()) {
    Hide();
    return;
  }
  Create(nullptr);
  const os::HWND hwnd = TheTip().hwnd;
  if (hwnd == 0) return;
  TOOLINFOW info;
  info.uFlags = TTF_IDISHWND;
  info.lpszText = text.c_str();
  // Text first, then activation: activating first would place the popup by the previous text.
  os::SendMessage(hwnd, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info));
  os::SendMessage(hwnd, TTM_TRACKACTIVATE, 1, reinterpret_cast<LPARAM>(&info));
  os::SetWindowPos(hwnd, os::HWND_TOPMOST, 0, 0, 0, 0,
                   os::SWP_NOMOVE | os::SWP_NOSIZE | os::SWP_NOACTIVATE | os::SWP_NOOWNERZORDER);
}

void Tooltip::Hide() {
  const os::HWND hwnd = TheTip().hwnd;
  if (hwnd != 0 && os::IsWindow(hwnd)) os::SendMessage(hwnd, TTM_TRACKACTIVATE, 0, 0);
}

void Tooltip::Destroy() {
  Shared& tip = TheTip();
  if (tip.hwnd != 0 && os::IsWindow(tip.hwnd)) os::DestroyWindow(tip.hwnd);
  tip.hwnd = 0;
  tip.state = TipState{};
}

os::HWND Tooltip::GetHWND() { return TheTip().hwnd; }

bool Tooltip::IsShowing() {
  const os::HWND hwnd = TheTip().hwnd;
  return hwnd != 0 && os::IsWindowVisible(hwnd) && TheTip().state.active;
}

// Hide leaves the text in place, so this returns the last text even when no tip shows; Destroy
// clears it.
std::wstring Tooltip::GetText() { return TheTip().state.text; }

}  // namespace gui
