/*
 * Runs a single-line text field as a window procedure over a small state record per window. A
 * message copies the record out of a locked map, works on the copy and stores it before telling
 * the parent, so a handler that queries the field sees the new state. Typing, deleting, cutting
 * and pasting go through ReplaceSelection, key and mouse movement through MoveCaret, and both
 * scroll the caret into view. The text itself stays in the window, so offsets are clamped before
 * they index it. Measuring and painting share one layout builder, which keeps hit tests and
 * drawing in step.
 */
#include "platform/edit_control.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clipboard.h"
#include "platform/text_codec.h"

namespace os {
namespace {

// Pixels left free at each side. Paint and OffsetAtX must both apply it, or clicks land beside the
// drawn characters.
constexpr int kTextMargin = 1;
constexpr int kDefaultFontPixels = 12;
constexpr COLORREF kSelectionColor = RGB(0x33, 0x99, 0xFF);
constexpr COLORREF kSelectedTextColor = RGB(0xFF, 0xFF, 0xFF);
constexpr wchar_t kDefaultPasswordChar = L'*';
constexpr UINT WM_GETTEXT_ = 0x000D;
constexpr UINT WM_GETTEXTLENGTH_ = 0x000E;

struct EditState {
  // Caret and anchor are offsets into the window text. The selection lies between them in either
  // order, and equal values mean no selection.
  int caret = 0;
  int anchor = 0;
  // Checked only when text is inserted; text that is already longer stays.
  int limit = kEditDefaultLimit;
  // The character drawn in place of each real one; 0 shows the text itself.
  wchar_t password = 0;
  bool read_only = false;
  bool digits_only = false;
  bool focused = false;
  // True while a mouse drag that began in the field is extending the selection.
  bool selecting = false;
  HFONT font = 0;
  // Pixels of the text hidden beyond the left edge.
  int scroll_x = 0;
};

struct Registry {
  std::mutex lock;
  std::map<HWND, EditState> edits;
};

// A function-local static is built on first use, so fields created during static initialisation
// find it ready.
Registry& R() {
  static Registry registry;
  return registry;
}

// The state of a field, copied out and written back around each message (the lock is never
// held while a message runs).
bool Load(HWND hwnd, EditState* state) {
  std::lock_guard lock(R().lock);
  auto it = R().edits.find(hwnd);
  if (it == R().edits.end()) return false;
  *state = it->second;
  return true;
}

// Does nothing when the entry is gone. A field destroyed while one of its messages was still
// running is therefore not put back into the map.
void Store(HWND hwnd, const EditState& state) {
  std::lock_guard lock(R().lock);
  auto it = R().edits.find(hwnd);
  if (it != R().edits.end()) it->second = state;
}

// The mask has as many characters as the text ("abc" becomes "***"), so caret and selection
// offsets fit both strings.
std::wstring Shown(const std::wstring& text, const EditState& s) {
  return s.password != 0 ? std::wstring(text.size(), s.password) : text;
}

void Clamp(EditState& s, int length) {
  s.caret = std::clamp(s.caret, 0, length);
  s.anchor = std::clamp(s.anchor, 0, length);
}

using LayoutPtr = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

// A layout of the shown text in the field's font on `cr`.
LayoutPtr MakeLayout(cairo_t* cr, const std::wstring& shown, HFONT font) {
  LayoutPtr layout(pango_cairo_create_layout(cr), g_object_unref);
  FontDescription d;
  const bool has_font = GetFontDescription(font, &d);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(
      desc, has_font && !d.face.empty() ? WideToUtf8(d.face).c_str() : "Sans");
  // Absolute size is in device units rather than points, scaled by PANGO_SCALE: 12 pixels are
  // passed as 12 * 1024 = 12288.
  pango_font_description_set_absolute_size(
      desc, (has_font && d.height > 0 ? d.height : kDefaultFontPixels) * PANGO_SCALE);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(has_font ? d.weight : 400));
  if (has_font && d.italic) pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
  pango_layout_set_font_description(layout.get(), desc);
  // The layout keeps its own copy of the description, so this one is freed here.
  pango_font_description_free(desc);
  const std::string utf8 = WideToUtf8(shown);
  pango_layout_set_text(layout.get(), utf8.c_str(), static_cast<int>(utf8.size()));
  // Line breaks in text set by a caller are kept on the one line instead of starting a new
  // paragraph.
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  return layout;
}

// A scratch context for measuring outside painting.
struct Scratch {
  // One pixel is enough, because measuring draws nothing. The surface must be declared before the
  // context, which is created from it.
  Scratch()
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), cr(cairo_create(surface)) {}
  ~Scratch() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  cairo_surface_t* surface;
  cairo_t* cr;
};

// Pango counts bytes, the field counts characters: in "é1" character 1 starts at byte 2. The
// offset must not pass the end of the string, so callers clamp it first.
int ByteIndex(const std::string& utf8, int chars) {
  const char* end = g_utf8_offset_to_pointer(utf8.c_str(), chars);
  return static_cast<int>(end - utf8.c_str());
}

// The x of a character offset in layout pixels.
int XOfOffset(PangoLayout* layout, int offset) {
  const char* text = pango_layout_get_text(layout);
  const int index = ByteIndex(text, offset);
  PangoRectangle pos;
  // An offset equal to the length is valid and gives the right edge of left-to-right text, where
  // the caret stands after the last character.
  pango_layout_index_to_pos(layout, index, &pos);
  return PANGO_PIXELS(pos.x);
}

int TextWidth(PangoLayout* layout) {
  int w = 0;
  int h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  return w;
}

// The character offset nearest to a client x.
int OffsetAtX(HWND hwnd, const std::wstring& text, const EditState& s, int x) {
  Scratch scratch;
  LayoutPtr layout = MakeLayout(scratch.cr, Shown(text, s), s.font);
  int index = 0;
  int trailing = 0;
  // Undoes Paint's shift: with scroll_x 30, client x 11 is layout x 11 - 1 + 30 = 40.
  pango_layout_xy_to_index(layout.get(), (x - kTextMargin + s.scroll_x) * PANGO_SCALE, 0, &index,
                           &trailing);
  const char* utf8 = pango_layout_get_text(layout.get());
  int offset = static_cast<int>(g_utf8_pointer_to_offset(utf8, utf8 + index));
  // Trailing is above zero when the point is in the far half of a character, so a click there puts
  // the caret after it.
  offset += trailing;
  return std::clamp(offset, 0, static_cast<int>(text.size()));
}

// Scrolls so that the caret shows (single-line fields scroll sideways).
void ScrollToCaret(HWND hwnd, const std::wstring& text, EditState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int width = std::max<int>(1, rc.right - 2 * kTextMargin);
  Scratch scratch;
  LayoutPtr layout = MakeLayout(scratch.cr, Shown(text, s), s.font);
  const int caret_x = XOfOffset(layout.get(), s.caret);
  // With a width of 100 and the caret at 130, an unscrolled field moves to 30, which puts the
  // caret at the right edge.
  if (caret_x - s.scroll_x > width) s.scroll_x = caret_x - width;
  if (caret_x < s.scroll_x) s.scroll_x = caret_x;
  const int total = TextWidth(layout.get());
  // After a deletion the text may end before the right edge; scrolling back fills the gap, down to
  // 0 when all of it fits.
  if (total - s.scroll_x < width) s.scroll_x = std::max(0, total - width);
}

// Runs the parent's handler before returning, so the state must be stored first. The code goes in
// the high word (EN_CHANGE gives 0x03000000); the low word stays 0 and lParam tells which field it
// is.
void Notify(HWND hwnd, WORD code) {
  const HWND parent = GetParent(hwnd);
  if (parent != 0)
    SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(code) << 16, static_cast<LPARAM>(hwnd));
}

void Repaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Replaces the selection with `insert`, cut to what the limit leaves room for.
bool ReplaceSelection(HWND hwnd, EditState& s, std::wstring insert) {
  std::wstring text = GetWindowText(hwnd);
  Clamp(s, static_cast<int>(text.size()));
  const int start = std::min(s.caret, s.anchor);
  const int end = std::max(s.caret, s.anchor);
  // The selected characters are about to go, so their space counts as free: limit 10, text 8 and
  // selection 3 leave room for 5.
  const int room = s.limit - (static_cast<int>(text.size()) - (end - start));
  bool full = false;
  if (static_cast<int>(insert.size()) > room) {
    // Room is negative when the text already exceeds the limit; without the max it would turn into
    // a huge size.
    insert.resize(static_cast<size_t>(std::max(0, room)));
    full = true;
  }
  // An insertion cut to nothing still deletes a selection; only with no selection is there nothing
  // to do.
  if (insert.empty() && start == end) {
    if (full) Notify(hwnd, EN_MAXTEXT);
    return false;
  }
  text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), insert);
  SetWindowText(hwnd, text.c_str());
  s.caret = s.anchor = start + static_cast<int>(insert.size());
  ScrollToCaret(hwnd, text, s);
  // The notifications below can send messages back to this field, and those load the state from
  // the map.
  Store(hwnd, s);
  Notify(hwnd, EN_CHANGE);
  if (full) Notify(hwnd, EN_MAXTEXT);
  Repaint(hwnd);
  return true;
}

std::wstring SelectedText(HWND hwnd, const EditState& s) {
  const std::wstring text = GetWindowText(hwnd);
  const int length = static_cast<int>(text.size());
  const int start = std::clamp(std::min(s.caret, s.anchor), 0, length);
  const int end = std::clamp(std::max(s.caret, s.anchor), 0, length);
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// Everything above 0x2E7F counts as a word character, so a run of CJK text without spaces moves
// and selects as one word.
bool IsWordChar(wchar_t c) {
  return std::iswalnum(static_cast<wint_t>(c)) || c == L'_' || c > 0x2E7F;
}

// Skips separators first, then the word before them: in "ab cd " it goes from 6 over the space to
// 5 and on to 3.
int WordLeft(const std::wstring& text, int from) {
  int i = from;
  while (i > 0 && !IsWordChar(text[static_cast<size_t>(i - 1)])) --i;
  while (i > 0 && IsWordChar(text[static_cast<size_t>(i - 1)])) --i;
  return i;
}

// Skips the rest of the word, then the separators, and so stops at the start of the next word: in
// "ab cd" from 0 to 3.
int WordRight(const std::wstring& text, int from) {
  const int n = static_cast<int>(text.size());
  int i = from;
  while (i < n && IsWordChar(text[static_cast<size_t>(i)])) ++i;
  while (i < n && !IsWordChar(text[static_cast<size_t>(i)])) ++i;
  return i;
}

// Callers may pass a position one step outside the text, since it is clamped here. With extend the
// anchor stays and the selection grows or shrinks; without it the selection collapses.
void MoveCaret(HWND hwnd, EditState& s, int to, bool extend) {
  const std::wstring text = GetWindowText(hwnd);
  s.caret = std::clamp(to, 0, static_cast<int>(text.size()));
  if (!extend) s.anchor = s.caret;
  ScrollToCaret(hwnd, text, s);
  Store(hwnd, s);
  Repaint(hwnd);
}

// GetKeyState sets the high bit for a key that is down, which makes the result negative.
bool KeyDown(UINT vk) { return GetKeyState(static_cast<int>(vk)) < 0; }

LRESULT OnKeyDown(HWND hwnd, EditState& s, UINT vk) {
  const std::wstring text = GetWindowText(hwnd);
  Clamp(s, static_cast<int>(text.size()));
  const bool shift = KeyDown(VK_SHIFT);
  const bool control = KeyDown(VK_CONTROL);
  const int length = static_cast<int>(text.size());
  const bool has_selection = s.caret != s.anchor;
  switch (vk) {
    case VK_LEFT:
      // A plain arrow key with a selection only collapses it to the near end; Control skips this
      // and moves by a word from the caret.
      if (!shift && has_selection && !control) {
        MoveCaret(hwnd, s, std::min(s.caret, s.anchor), false);
      } else {
        MoveCaret(hwnd, s, control ? WordLeft(text, s.caret) : s.caret - 1, shift);
      }
      return 0;
    case VK_RIGHT:
      if (!shift && has_selection && !control) {
        MoveCaret(hwnd, s, std::max(s.caret, s.anchor), false);
      } else {
        MoveCaret(hwnd, s, control ? WordRight(text, s.caret) : s.caret + 1, shift);
      }
      return 0;
    case VK_HOME:
      MoveCaret(hwnd, s, 0, shift);
      return 0;
    case VK_END:
      MoveCaret(hwnd, s, length, shift);
      return 0;
    case VK_DELETE:
      if (s.read_only) return 0;
      if (shift) {
        // The clipboard messages run on their own copy of the state and store it. The copy held
        // here is out of date afterwards and must not be stored.
        SendMessage(hwnd, WM_CUT, 0, 0);
        return 0;
      }
      if (!has_selection) {
        if (s.caret >= length) return 0;
        // Selects the character after the caret so that ReplaceSelection removes it; Backspace in
        // OnChar does the same with the one before.
        s.anchor = s.caret + 1;
      }
      ReplaceSelection(hwnd, s, L"");
      return 0;
    case VK_INSERT:
      if (control) SendMessage(hwnd, WM_COPY, 0, 0);
      if (shift) SendMessage(hwnd, WM_PASTE, 0, 0);
      return 0;
    default:
      break;
  }
  if (!control) return 0;
  switch (vk) {
    case 'A':
      // MoveCaret with extend keeps this anchor and stores it together with the caret.
      s.anchor = 0;
      MoveCaret(hwnd, s, length, true);
      break;
    case 'C':
      SendMessage(hwnd, WM_COPY, 0, 0);
      break;
    case 'X':
      SendMessage(hwnd, WM_CUT, 0, 0);
      break;
    case 'V':
      SendMessage(hwnd, WM_PASTE, 0, 0);
      break;
    default:
      break;
  }
  return 0;
}

LRESULT OnChar(HWND hwnd, EditState& s, wchar_t c) {
  if (s.read_only) return 0;
  if (c == L'\b') {
    const std::wstring text = GetWindowText(hwnd);
    Clamp(s, static_cast<int>(text.size()));
    if (s.caret == s.anchor) {
      if (s.caret == 0) return 0;
      s.anchor = s.caret - 1;
    }
    ReplaceSelection(hwnd, s, L"");
    return 0;
  }
  if (c < 0x20 || c == 0x7F) return 0;  // Return, Escape, Tab and control characters
  if (s.digits_only && !(c >= L'0' && c <= L'9')) return 0;
  ReplaceSelection(hwnd, s, std::wstring(1, c));
  return 0;
}

void Paint(HWND hwnd, const EditState& s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (hdc == nullptr) {
    EndPaint(hwnd, &ps);
    return;
  }
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The parent (or the control itself, when the parent reflects the question) picks colours.
  SetTextColor(hdc, 0);
  HBRUSH brush = 0;
  const HWND parent = GetParent(hwnd);
  const UINT question = s.read_only ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  if (parent != 0)
    brush = static_cast<HBRUSH>(
        SendMessage(parent, question, reinterpret_cast<WPARAM>(hdc), static_cast<LPARAM>(hwnd)));
  COLORREF background = RGB(0xFF, 0xFF, 0xFF);
  GetBrushColor(brush, &background);
  // Read only after the parent has answered, since its handler may have set the colour on this
  // context.
  const COLORREF text_color = GetTextColor(hdc);
  ReleaseDCState(hdc);

  auto set_color = [hdc](COLORREF c) {
    // A COLORREF holds red in the low byte: RGB(0x33, 0x99, 0xFF) becomes 0.2, 0.6 and 1.0.
    cairo_set_source_rgb(hdc, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         ((c >> 16) & 0xFF) / 255.0);
  };
  cairo_save(hdc);
  set_color(background);
  cairo_rectangle(hdc, 0, 0, rc.right, rc.bottom);
  cairo_fill(hdc);

  const std::wstring text = GetWindowText(hwnd);
  const int length = static_cast<int>(text.size());
  LayoutPtr layout = MakeLayout(hdc, Shown(text, s), s.font);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout.get(), &width, &height);
  const double x0 = kTextMargin - s.scroll_x;
  // Centres the line vertically: height 14 in a field of 20 starts at y 3.
  const double y0 = (rc.bottom - height) / 2.0;
  cairo_rectangle(hdc, 0, 0, rc.right, rc.bottom);
  cairo_clip(hdc);
  set_color(text_color);
  cairo_move_to(hdc, x0, y0);
  pango_cairo_show_layout(hdc, layout.get());

  const int start = std::clamp(std::min(s.caret, s.anchor), 0, length);
  const int end = std::clamp(std::max(s.caret, s.anchor), 0, length);
  if (s.focused && start != end) {
    const int sx = XOfOffset(layout.get(), start);
    const int ex = XOfOffset(layout.get(), end);
    cairo_save(hdc);
    // In right-to-left text the end offset lies left of the start, hence the min and abs. The clip
    // lets the second drawing recolour just the selected part, even inside a joined glyph.
    cairo_rectangle(hdc, x0 + std::min(sx, ex), y0, std::abs(ex - sx), height);
    cairo_clip(hdc);
    set_color(kSelectionColor);
    cairo_paint(hdc);
    set_color(kSelectedTextColor);
    cairo_move_to(hdc, x0, y0);
    pango_cairo_show_layout(hdc, layout.get());
    cairo_restore(hdc);
  }
  if (s.focused) {
    const int cx = XOfOffset(layout.get(), std::clamp(s.caret, 0, length));
    set_color(text_color);
    cairo_rectangle(hdc, x0 + cx, y0, 1, std::max(height, 1));
    cairo_fill(hdc);
  }
  cairo_restore(hdc);
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT EditWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    EditState s;
    const DWORD style = cs != nullptr ? cs->style : 0;
    s.password = (style & ES_PASSWORD) != 0 ? kDefaultPasswordChar : 0;
    s.read_only = (style & ES_READONLY) != 0;
    s.digits_only = (style & ES_NUMBER) != 0;
    // Messages that arrive before this entry exists, or after WM_NCDESTROY removes it, go to
    // DefWindowProc.
    std::lock_guard lock(R().lock);
    R().edits[hwnd] = s;
    return 0;
  }
  if (msg == WM_NCDESTROY) {
    {
      std::lock_guard lock(R().lock);
      R().edits.erase(hwnd);
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  EditState s;
  if (!Load(hwnd, &s)) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_SETTEXT:
      SetWindowText(hwnd, reinterpret_cast<const wchar_t*>(lParam));
      // The old offsets mean nothing in the new text. Neither the length limit nor the digits rule
      // is applied to text set this way.
      s.caret = s.anchor = 0;
      s.scroll_x = 0;
      Store(hwnd, s);
      Notify(hwnd, EN_CHANGE);
      Repaint(hwnd);
      return TRUE;
    case WM_GETTEXT_: {
      const std::wstring text = GetWindowText(hwnd);
      auto* buffer = reinterpret_cast<wchar_t*>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      // The buffer size in wParam includes the terminator: size 4 with "hello" copies "hel" and a
      // zero, and returns 3.
      const size_t n = std::min<size_t>(text.size(), wParam - 1);
      std::copy_n(text.begin(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH_:
      return static_cast<LRESULT>(GetWindowText(hwnd).size());
    case WM_SETFONT:
      s.font = static_cast<HFONT>(wParam);
      Store(hwnd, s);
      if (lParam != 0) Repaint(hwnd);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(s.font);
    case WM_SETFOCUS:
      s.focused = true;
      Store(hwnd, s);
      Notify(hwnd, EN_SETFOCUS);
      Repaint(hwnd);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      s.selecting = false;
      Store(hwnd, s);
      Notify(hwnd, EN_KILLFOCUS);
      Repaint(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // SetFocus runs WM_SETFOCUS, which stores the focused flag. Without this reload, MoveCaret
      // would write back the older copy and clear it.
      Load(hwnd, &s);
      const std::wstring text = GetWindowText(hwnd);
      const int at = OffsetAtX(hwnd, text, s, GET_X_LPARAM(lParam));
      if (msg == WM_LBUTTONDBLCLK) {
        // Selects the word and the separators after it: in "ab cd", a click at 1 selects 0 to 3. A
        // masked field selects everything, so word boundaries do not show.
        s.anchor = s.password != 0
                       ? 0
                       : WordLeft(text + L" ", std::min(at + 1, static_cast<int>(text.size())));
        MoveCaret(hwnd, s, s.password != 0 ? static_cast<int>(text.size()) : WordRight(text, at),
                  true);
        return 0;
      }
      // Reaches the map through the Store in MoveCaret below.
      s.selecting = true;
      SetCapture(hwnd);
      MoveCaret(hwnd, s, at, (wParam & MK_SHIFT) != 0);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.selecting) {
        const std::wstring text = GetWindowText(hwnd);
        // Under capture x may lie outside the field; the caret then goes to hidden text and
        // ScrollToCaret brings it into view.
        MoveCaret(hwnd, s, OffsetAtX(hwnd, text, s, GET_X_LPARAM(lParam)), true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.selecting) {
        s.selecting = false;
        Store(hwnd, s);
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_SETCURSOR:
      SetCursor(IDC_IBEAM);
      return TRUE;
    case WM_KEYDOWN:
      return OnKeyDown(hwnd, s, static_cast<UINT>(wParam));
    case WM_CHAR:
      return OnChar(hwnd, s, static_cast<wchar_t>(wParam));
    case WM_COPY:
    case WM_CUT: {
      // A password never leaves the field.
      if (s.password != 0) return 0;
      const std::wstring selected = SelectedText(hwnd, s);
      if (selected.empty()) return 0;
      SetClipboardText(selected);
      // In a read-only field a cut acts as a copy.
      if (msg == WM_CUT && !s.read_only) ReplaceSelection(hwnd, s, L"");
      return 0;
    }
    case WM_CLEAR:
      if (!s.read_only) ReplaceSelection(hwnd, s, L"");
      return 0;
    case WM_PASTE: {
      if (s.read_only) return 0;
      std::wstring pasted = GetClipboardText();
      // One line only: the text up to the first line break.
      const size_t cut = pasted.find_first_of(L"\r\n");
      if (cut != std::wstring::npos) pasted.resize(cut);
      // Tested after the cut at the line break, so "12" followed by a second line of letters is
      // accepted, while "12a" is refused whole.
      if (s.digits_only && pasted.find_first_not_of(L"0123456789") != std::wstring::npos) return 0;
      ReplaceSelection(hwnd, s, pasted);
      return 0;
    }
    case EM_GETSEL: {
      const int start = std::min(s.caret, s.anchor);
      const int end = std::max(s.caret, s.anchor);
      if (auto* p = reinterpret_cast<DWORD*>(wParam)) *p = static_cast<DWORD>(start);
      if (auto* p = reinterpret_cast<DWORD*>(lParam)) *p = static_cast<DWORD>(end);
      // Start 2 and end 5 give 0x00050002. Offsets above 0xFFFF do not fit here, so long texts
      // need the two pointers.
      return static_cast<LRESULT>((start & 0xFFFF) | ((end & 0xFFFF) << 16));
    }
    case EM_SETSEL: {
      const int length = static_cast<int>(GetWindowText(hwnd).size());
      const int start = static_cast<int>(wParam);
      const int end = static_cast<int>(lParam);
      if (start < 0) {
        s.anchor = s.caret;  // deselect
      } else {
        s.anchor = std::min(start, length);
        // A negative end means the end of the text, so 0 and -1 select everything. The view does
        // not scroll; that takes EM_SCROLLCARET.
        s.caret = end < 0 ? length : std::min(end, length);
      }
      Store(hwnd, s);
      Repaint(hwnd);
      return 0;
    }
    case EM_SCROLLCARET: {
      const std::wstring text = GetWindowText(hwnd);
      ScrollToCaret(hwnd, text, s);
      Store(hwnd, s);
      Repaint(hwnd);
      return TRUE;
    }
    case EM_REPLACESEL:
      // The read-only and digits-only flags stop typing and pasting, but not this message.
      if (lParam != 0) ReplaceSelection(hwnd, s, reinterpret_cast<const wchar_t*>(lParam));
      return 0;
    case EM_LIMITTEXT:
      // Zero gives the largest limit, and greater values are cut to it so that the limit fits an
      // int.
      s.limit =
          wParam == 0 ? kEditMaxLimit : static_cast<int>(std::min<WPARAM>(wParam, kEditMaxLimit));
      Store(hwnd, s);
      return 0;
    case EM_GETLIMITTEXT:
      return s.limit;
    case EM_SETPASSWORDCHAR:
      s.password = static_cast<wchar_t>(wParam);
      Store(hwnd, s);
      Repaint(hwnd);
      return TRUE;
    case EM_GETPASSWORDCHAR:
      return s.password;
    case EM_SETREADONLY:
      s.read_only = wParam != 0;
      Store(hwnd, s);
      Repaint(hwnd);
      return TRUE;
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erase as done, because Paint fills the whole client area itself; erasing first
      // could flicker.
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void RegisterEditClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc;
    // Without this style the second click arrives as a plain WM_LBUTTONDOWN and word selection is
    // never reached.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = EditWindowProc;
    wc.hCursor = IDC_IBEAM;
    wc.lpszClassName = kEditClassName;
    RegisterClass(&wc);
  });
}

bool GetEditView(HWND hwnd, EditView* view) {
  EditState s;
  if (view == nullptr || !Load(hwnd, &s)) return false;
  const std::wstring text = GetWindowText(hwnd);
  // Clamps the local copy only; the stored state stays as it was.
  Clamp(s, static_cast<int>(text.size()));
  view->selection_start = std::min(s.caret, s.anchor);
  view->selection_end = std::max(s.caret, s.anchor);
  view->caret = s.caret;
  view->scroll_x = s.scroll_x;
  view->shown = Shown(text, s);
  return true;
}

}  // namespace os
