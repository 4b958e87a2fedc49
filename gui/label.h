// gui::CLabel draws one text with its own font: a single aligned line, a line cut with "...",
// or several lines broken to the width; it can size itself to its text and takes its colour
// from its state. gui::CLinkLabel is a label styled as a link; gui::CPathLink a breadcrumb of
// clickable segments.
#pragma once

#include <string>
#include <string_view>

#include "components/render/kelm_render.h"
#include "gui/child_layout_container.h"
#include "gui/event_handler.h"
#include "gui/view.h"

namespace gui {

struct LabelAttributes;

class CLabel : public CView {
 public:
  KELM_VIEW_CLASS(L"Label", CView)
  static constexpr int kAlignLeft = 0;
  static constexpr int kAlignCenter = 1;
  static constexpr int kAlignRight = 2;

  CLabel();

  void Paint(IGUIRender* render) override;
  void PaintContent(IGUIRender* render) override;
  void SetHover(bool hover) override;

  void SetText(std::wstring_view text, bool invalidate = true);
  const std::wstring& GetText() const { return text_; }
  std::wstring GetFontName() const { return font_->GetName(); }
  IGUIFont* GetFont() const { return font_.get(); }
  void SetTextColor(GUIColor color) { text_color_ = color; }
  GUIColor GetTextColor() const { return text_color_; }
  void SetHoverTextColor(GUIColor color) { hover_color_ = color; }
  void SetDisabledTextColor(GUIColor color) { disabled_color_ = color; }
  void SetAlignment(int align) { align_ = align; }
  int GetAlignment() const { return align_; }
  void SetAutoSize(bool width, bool height) {
    auto_width_ = width;
    auto_height_ = height;
  }
  void SetUnderlineOnHover(bool underline) { underline_on_hover_ = underline; }
  void SetEllipsis(bool ellipsis) { ellipsis_ = ellipsis; }
  // A cut text keeps its end (a path's useful part) and shows "…" in front of it.
  void SetEllipsisAtStart(bool at_start) { ellipsis_at_start_ = at_start; }
  void SetMultiLine(bool multi_line) { multi_line_ = multi_line; }
  void SetLineSpacing(int spacing) { line_spacing_ = spacing; }
  // The colour the current state draws with.
  GUIColor GetStateTextColor() const;
  // Applies the label part of a layout element.
  void ApplyLabelAttributes(const LabelAttributes& attributes);

  // The three ways of drawing, into `rect` (parent coordinates).
  void DrawLine(IGUIRender* render, std::wstring_view text, const GUIRect& rect);
  void DrawEllipsis(IGUIRender* render, std::wstring_view text, const GUIRect& rect);
  void DrawMultiLine(IGUIRender* render, const GUIRect& rect);

 private:
  std::wstring text_;
  GUIFontPtr font_;
  GUIColor text_color_ = 0xFF000000u;
  GUIColor hover_color_ = 0;
  GUIColor disabled_color_ = 0;
  int align_ = kAlignLeft;
  bool auto_height_ = false;
  bool auto_width_ = false;
  bool underline_on_hover_ = false;
  bool ellipsis_ = false;
  bool ellipsis_at_start_ = false;
  bool multi_line_ = false;
  int line_spacing_ = 5;
};

class CLinkLabel : public CLabel {
 public:
  KELM_VIEW_CLASS(L"LinkLabel", CLabel)
  CLinkLabel();
};

class CPathLink : public CHorizontalContainer, public CGenericEventHandler {
 public:
  KELM_VIEW_CLASS(L"PathLink", CHorizontalContainer)

  class IListener {
   public:
    virtual ~IListener() = default;
    virtual void OnPathSegmentClicked(CPathLink* path_link, int index) = 0;
  };

  CPathLink();

  void OnClick(CView* segment) override;
  void RemoveLastChildren(int count);

  void SetListener(IListener* listener) { listener_ = listener; }
  IGUIFont* GetFont() const { return font_.get(); }
  void SetSegmentColors(GUIColor color, GUIColor hover) {
    segment_color_ = color;
    segment_hover_color_ = hover;
  }
  GUIColor GetSegmentColor() const { return segment_color_; }
  GUIColor GetSegmentHoverColor() const { return segment_hover_color_; }

 private:
  IListener* listener_ = nullptr;
  GUIFontPtr font_;
  GUIColor segment_color_ = 0xFF000000u;
  GUIColor segment_hover_color_ = 0;
};

}  // namespace gui
