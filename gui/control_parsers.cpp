/*
 * Carries the attributes and child elements of an XML element over to a control. The Parse methods
 * first run their base parser on the same element; those that need a certain control type then
 * cast the view and stop if it is something else. The order matters, because later steps read the
 * width and height now in the layout, where 0 asks for automatic size. Inner images and labels can
 * have elements of their own, and otherwise take their attributes from the control's element.
 */
#include "gui/control_parsers.h"

#include <utility>

#include "gui/button.h"
#include "gui/edit.h"
#include "gui/image_view.h"
#include "gui/label.h"
#include "gui/list_body.h"
#include "gui/progress.h"
#include "gui/scroll_bar.h"

namespace gui {
namespace {

// A label inside a control: its own view attributes from `element` (text size when the
// width or height comes out 0), then the label part.
void ApplyInnerLabel(CLabel* label, const XmlElement& element) {
  CXMLViewAttributesParse view_parser;
  view_parser.Parse(label, element);
  // Each axis is decided by itself: width 80 with height 0 keeps the width fixed and lets the
  // height follow the text.
  label->SetAutoSize(label->GetLayout().width == 0, label->GetLayout().height == 0);
  label->ApplyLabelAttributes(ReadLabelAttributes(element));
}

// A button of a scroll bar from its element ("Thumb", "TopButton", "BottomButton").
std::shared_ptr<CButton> MakeBarButton(const XmlElement& element) {
  // An absent element gives a null button, which the list parser hands on to the scroll bar as it
  // is.
  if (!element.IsValid()) return nullptr;
  auto button = std::make_shared<CButton>();
  CXMLButtonAttributesParse parser;
  parser.Parse(button.get(), element);
  return button;
}

}  // namespace

void CXMLListAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLRowColumnAttributesParse::Parse(view, element);
  auto* list = dynamic_cast<CList*>(view);
  if (list == nullptr) return;
  CListBody* body = list->GetListBody();
  const ListAttributes a = ReadListAttributes(element);
  // Each setting is optional, and one that is absent leaves the body's present value in place.
  if (a.item_height) body->SetItemHeight(*a.item_height);
  if (a.item_size) body->SetItemSize(a.item_size->first, a.item_size->second);
  if (a.item_space) body->SetGaps(a.item_space->first, a.item_space->second);
  if (a.grid) body->SetGrid(*a.grid);
  if (a.body_padding) {
    // Padding is stored as the margins of the body, all four sides at once.
    LayoutParams& layout = body->GetLayout();
    layout.margin_left = a.body_padding->left;
    layout.margin_top = a.body_padding->top;
    layout.margin_right = a.body_padding->right;
    layout.margin_bottom = a.body_padding->bottom;
  }
  const XmlElement bar_element = FindChildElement(element, L"VScroll");
  // A list without this element keeps the scroll bar state it had; the body settings above are
  // already applied.
  if (!bar_element.IsValid()) return;
  auto bar = std::make_shared<CScrollBarV>();
  CXMLViewAttributesParse bar_parser;
  bar_parser.Parse(bar.get(), bar_element);
  // This stands after the bar's own parse, so it replaces whatever visibility that left.
  bar->SetVisible(false);  // shown once the content is longer than the page
  bar->SetThumb(MakeBarButton(FindChildElement(bar_element, L"Thumb")));
  // The minimum length comes from the list's attributes, not from those of the bar or thumb
  // element.
  bar->SetMinThumbLength(a.thumb_min.value_or(kDefaultThumbMin));
  bar->SetButtons(MakeBarButton(FindChildElement(bar_element, L"TopButton")),
                  MakeBarButton(FindChildElement(bar_element, L"BottomButton")));
  // The bar is handed over last, with its thumb and buttons already in place.
  list->SetScrollBar(bar);
}

void CXMLEditAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLViewAttributesParse::Parse(view, element);
  auto* edit = dynamic_cast<CEdit*>(view);
  if (edit == nullptr) return;
  edit->GetTextLabel()->ApplyLabelAttributes(ReadLabelAttributes(element));
  // The label attributes can bring a text with them, which so far only the label holds. Passing it
  // through SetText gives it to the edit as well.
  edit->SetText(edit->GetTextLabel()->GetText());
  const EditAttributes a = ReadEditAttributes(element);
  if (a.max_length) edit->SetMaxLength(*a.max_length);
  if (a.text_padding) {
    // Both labels get the same margins, so the placeholder stands where the typed text will.
    for (CLabel* label : {edit->GetTextLabel(), edit->GetPlaceholderLabel()}) {
      LayoutParams& layout = label->GetLayout();
      layout.margin_left = a.text_padding->left;
      layout.margin_top = a.text_padding->top;
      layout.margin_right = a.text_padding->right;
      layout.margin_bottom = a.text_padding->bottom;
    }
  }
  if (a.placeholder) edit->SetPlaceholder(*a.placeholder);
  if (a.placeholder_color) edit->GetPlaceholderLabel()->SetTextColor(*a.placeholder_color);
  if (a.edit_offset) edit->SetEditOffset(a.edit_offset->first, a.edit_offset->second);
  if (a.password) edit->SetPassword(*a.password);
}

void CXMLLabelAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLViewAttributesParse::Parse(view, element);
  auto* label = dynamic_cast<CLabel*>(view);
  if (label == nullptr) return;
  label->SetAutoSize(label->GetLayout().width == 0, label->GetLayout().height == 0);
  label->ApplyLabelAttributes(ReadLabelAttributes(element));
}

void CXMLImageViewAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLViewAttributesParse::Parse(view, element);
  auto* image_view = dynamic_cast<CImageView*>(view);
  if (image_view == nullptr) return;
  // One zero side is enough here, as the single flag covers both axes: width 40 with height 0
  // turns automatic size on. Nothing turns it off when both sides are given.
  if (image_view->GetLayout().width == 0 || image_view->GetLayout().height == 0)
    image_view->SetAutoSize(true);
  // With no image to use, the view keeps the one it has.
  if (GUIImagePtr image = ParseImageAttribute(element, L"image", 1, 1))
    image_view->SetImage(std::move(image));
}

void CXMLAnimateImageAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLImageViewAttributesParse::Parse(view, element);
  auto* animated = dynamic_cast<CAnimateImageView*>(view);
  if (animated == nullptr) return;
  if (auto delay = ReadAnimationDelay(element)) animated->SetDelay(*delay);
  std::vector<GUIImagePtr> frames = ReadAnimationFrames(element);
  // An empty list is not passed on, so an element without frames leaves the earlier ones in place.
  if (!frames.empty()) animated->SetFrames(std::move(frames));
}

void CXMLButtonAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLViewAttributesParse::Parse(view, element);
  auto* button = dynamic_cast<CButton*>(view);
  if (button == nullptr) return;
  CImageView* image_view = button->GetImageView();
  // With an ImageAttr child, both the inner view's layout and its image come from that element,
  // and an image named on the button itself is not read. Without one, the button's element
  // supplies the image and the inner view keeps the centring and automatic size from the CButton
  // constructor.
  XmlElement image_element = FindChildElement(element, L"ImageAttr");
  if (image_element.IsValid()) {
    CXMLViewAttributesParse view_parser;
    view_parser.Parse(image_view, image_element);
    // False has to be passed too, since the CButton constructor turned automatic size on: width 16
    // and height 16 must switch it off for the fixed size to count.
    image_view->SetAutoSize(image_view->GetLayout().width == 0 ||
                            image_view->GetLayout().height == 0);
  } else {
    image_element = element;
  }
  if (GUIImagePtr image = ParseImageAttribute(image_element, L"image", 3, DefaultImageRows()))
    image_view->SetImage(std::move(image));
}

void CXMLButtonTextAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLButtonAttributesParse::Parse(view, element);
  auto* button = dynamic_cast<CButtonText*>(view);
  if (button == nullptr) return;
  const XmlElement label_element = FindChildElement(element, L"LabelAttr");
  // Only a LabelAttr child changes the label's own layout. Without it the label stays stretched
  // over the button, as the CButtonText constructor set it, and takes just the label attributes of
  // the button's element.
  if (label_element.IsValid()) {
    ApplyInnerLabel(button->GetLabel(), label_element);
  } else {
    button->GetLabel()->ApplyLabelAttributes(ReadLabelAttributes(element));
  }
}

void CXMLCheckBoxAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLButtonTextAttributesParse::Parse(view, element);
  // SetSelected is virtual, so for a tab item this call also runs the handling of its related
  // page.
  if (auto check = ReadBool(element, L"check")) view->SetSelected(*check);
}

void CXMLTabItemAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLCheckBoxAttributesParse::Parse(view, element);
  auto* tab = dynamic_cast<CTabItem*>(view);
  if (tab == nullptr) return;
  // The base parse has already applied "check" by now. On a new tab that selection found neither
  // page nor name, so the first search for the page happens at the next SetSelected.
  if (auto name = ReadText(element, L"relation-name")) tab->SetRelationName(*name);
}

void CXMLProgressAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLViewAttributesParse::Parse(view, element);
  auto* progress = dynamic_cast<CProgress*>(view);
  if (progress == nullptr) return;
  // The image is read as a single cell by default, and a missing one leaves the current progress
  // image.
  if (GUIImagePtr image = ParseImageAttribute(element, L"progress-image", 1, 1))
    progress->SetProgressImage(std::move(image));
}

void CXMLPathLinkAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLRowColumnAttributesParse::Parse(view, element);
  auto* path = dynamic_cast<CPathLink*>(view);
  if (path == nullptr) return;
  // SetSegmentColors takes both colours together, so an absent one is filled in with its current
  // value. An element with only "text-color" thus leaves the hover colour as it was.
  const GUIColor color = ReadColor(element, L"text-color").value_or(path->GetSegmentColor());
  const GUIColor hover =
      ReadColor(element, L"text-hover-color").value_or(path->GetSegmentHoverColor());
  path->SetSegmentColors(color, hover);
  ApplyFontAttributes(path->GetFont(), element);
}

}  // namespace gui
