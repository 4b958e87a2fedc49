/*
 * Measures text with the label's own font and draws it in one of three ways chosen in
 * PaintContent. The multi-line way splits the text and passes each shown piece to the ellipsis
 * way, which passes text that fits to the single-line way, where alignment is settled. Text that
 * has to be cut goes to the renderer directly. The path control keeps its segments as children and
 * trims them from the end.
 */
#include "gui/label.h"

#include <algorithm>
#include <vector>

#include "gui/xml_attributes.h"

namespace gui {
namespace {

constexpr std::wstring_view kDots = L"...";
constexpr std::wstring_view kLeadingDots = L"\u2026";

GUISize Measure(IGUIRender* render, std::wstring_view text, IGUIFont* font) {
  GUISize size;
  render->MeasureText(text, font, &size);
  return size;
}

}  // namespace

CLabel::CLabel() : font_(GUIRenderCreateFont()) { SetMouseEnabled(false); }

void CLabel::SetText(std::wstring_view text, bool invalidate) {
  if (text == text_) return;
  text_.assign(text);
  if (invalidate) Invalidate();
}

void CLabel::SetHover(bool hover) {
  CView::SetHover(hover);
  font_->SetUnderline(IsHover() && underline_on_hover_);
}

// Zero stands for a colour that was not set and falls back to the normal text colour; being
// disabled takes precedence over hover.
GUIColor CLabel::GetStateTextColor() const {
  GUIColor color = text_color_;
  if (!IsEnabled()) {
    color = disabled_color_;
  } else if (IsHover()) {
    color = hover_color_;
  }
  return color != 0 ? color : text_color_;
}

void CLabel::ApplyLabelAttributes(const LabelAttributes& a) {
  if (a.font_name) font_->SetName(*a.font_name);
  if (a.font_size) font_->SetSize(*a.font_size);
  if (a.bold) font_->SetBold(*a.bold);
  if (a.italic) font_->SetItalic(*a.italic);
  if (a.underline) font_->SetUnderline(*a.underline);
  if (a.text) SetText(*a.text);
  if (a.text_color) text_color_ = *a.text_color;
  if (a.text_hover_color) hover_color_ = *a.text_hover_color;
  if (a.text_disable_color) disabled_color_ = *a.text_disable_color;
  if (a.text_align) align_ = *a.text_align;
  if (a.ellipsis) ellipsis_ = *a.ellipsis;
  if (a.ellipsis_at_start) ellipsis_at_start_ = *a.ellipsis_at_start;
  if (a.multi_line) multi_line_ = *a.multi_line;
}

void CLabel::Paint(IGUIRender* render) {
  if (render != nullptr && IsVisible() && (auto_width_ || auto_height_)) {
    // The size is taken here because measuring needs a renderer; the text is measured whole,
    // whatever the drawing mode.
    const GUISize size = Measure(render, text_, font_.get());
    if (auto_height_) GetLayout().height = size.cy;
    if (auto_width_) GetLayout().width = size.cx + 1;
    RequestLayout();
  }
  CView::Paint(render);
}

void CLabel::PaintContent(IGUIRender* render) {
  const Rect& f = GetFrame();
  const GUIRect rect{f.x, f.y, f.width, f.height};
  if (multi_line_) {
    DrawMultiLine(render, rect);
  } else if (ellipsis_) {
    DrawEllipsis(render, text_, rect);
  } else {
    DrawLine(render, text_, rect);
  }
}

void CLabel::DrawLine(IGUIRender* render, std::wstring_view text, const GUIRect& rect) {
  if (text.empty()) return;
  const GUISize size = Measure(render, text, font_.get());
  const int y = rect.y + (rect.height - size.cy) / 2;
  int x = rect.x;
  if (align_ == kAlignCenter) x = rect.x + (rect.width - size.cx) / 2;
  if (align_ == kAlignRight) x = rect.x + rect.width - size.cx;
  render->DrawText(text, GetStateTextColor(), font_.get(), {x, y, size.cx, size.cy});
}

void CLabel::DrawEllipsis(IGUIRender* render, std::wstring_view text, const GUIRect& rect) {
  const GUISize full = Measure(render, text, font_.get());
  if (full.cx <= rect.width) {
    DrawLine(render, text, rect);
    return;
  }
  // For 40 characters measuring 200 in a width of 100 the walk starts at 40 * 100 / 200 - 5 = 15.
  // The product is taken in 64 bits so that a long text cannot overflow it.
  const int n = static_cast<int>(text.size());
  // Start a little below the proportional guess and walk up to the longest prefix that fits.
  int i = static_cast<int>(static_cast<long long>(n) * rect.width / std::max(full.cx, 1)) - 5;
  // The count can fall below zero through the 5 taken off or the step back, so it is clamped; the
  // dots then stand alone.
  auto cut = [&](int count) {
    const auto kept = static_cast<size_t>(std::clamp(count, 0, n));
    if (ellipsis_at_start_)
      return std::wstring(kLeadingDots) + std::wstring(text.substr(text.size() - kept));
    std::wstring s(text.substr(0, kept));
    s += kDots;
    return s;
  };
  while (i <= n) {
    // The dots are measured with the text, so the room they need is counted; the first count that
    // is too wide ends the walk one step back.
    if (Measure(render, cut(i), font_.get()).cx > rect.width) {
      --i;
      break;
    }
    ++i;
  }
  const std::wstring shown = cut(i);
  const GUISize size = Measure(render, shown, font_.get());
  render->DrawText(shown, GetStateTextColor(), font_.get(),
                   {rect.x, rect.y + (rect.height - size.cy) / 2, size.cx, size.cy});
}

void CLabel::DrawMultiLine(IGUIRender* render, const GUIRect& rect) {
  std::vector<size_t> ends;
  int line_height = 0;
  for (size_t pos = 0; pos < text_.size();) {
    GUISize size;
    const int count =
        render->FitText(std::wstring_view(text_).substr(pos), font_.get(), rect.width, &size);
    if (count <= 0) return;  // not even one character fits
    pos += static_cast<size_t>(count);
    ends.push_back(pos);
    line_height = size.cy;
  }
  if (ends.size() <= 1) {
    DrawLine(render, text_, rect);
    return;
  }
  const int s = line_spacing_;
  // A negative spacing can cancel the line height, which would make the division below divide by
  // zero.
  if (s + line_height <= 0) return;
  // n lines need only n - 1 gaps, hence the extra spacing: a height of 60 with lines of 15 and
  // spacing 5 gives (5 + 60) / 20 = 3 lines, which take 55.
  int shown = (s + rect.height) / (s + line_height);
  if (shown <= 0) return;
  shown = std::min(shown, static_cast<int>(ends.size()));
  // The last shown line carries the rest of the text.
  ends[static_cast<size_t>(shown - 1)] = text_.size();
  int y = (s + rect.height - shown * (s + line_height)) / 2 + rect.y;
  size_t start = 0;
  for (int i = 0; i < shown; ++i) {
    const size_t end = ends[static_cast<size_t>(i)];
    DrawEllipsis(render, std::wstring_view(text_).substr(start, end - start),
                 {rect.x, y, rect.width, line_height});
    start = end;
    y += line_height + s;
  }
}

CLinkLabel::CLinkLabel() {
  SetUnderlineOnHover(true);
  SetTextColor(0xFF0000FFu);
  // The CLabel constructor switched mouse input off; a link needs it back on.
  SetMouseEnabled(true);
}

CPathLink::CPathLink() : font_(GUIRenderCreateFont()) {}

void CPathLink::OnClick(CView* segment) {
  // With five segments and a click on index 1, removal stops at two children.
  const int index = IndexOfChild(segment);
  // Everything after the clicked segment goes; a click elsewhere clears the whole path.
  while (GetChildCount() > index + 1) RemoveChildAt(GetChildCount() - 1);
  LayoutChildren();
  Invalidate();
  // The listener is told last, when the children already match the shortened path.
  if (listener_ != nullptr) listener_->OnPathSegmentClicked(this, index < 0 ? 0 : index);
}

void CPathLink::RemoveLastChildren(int count) {
  if (GetChildCount() == 0 || count <= 0) return;
  for (int i = 0; i < count && GetChildCount() > 0; ++i) RemoveChildAt(GetChildCount() - 1);
  LayoutChildren();
  Invalidate();
}

}  // namespace gui
