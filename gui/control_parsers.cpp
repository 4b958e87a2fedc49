#include "gui/control_parsers.h"

#include "gui/button.h"
#include "gui/image_view.h"
#include "gui/label.h"
#include "gui/progress.h"

namespace gui {
namespace {

// A label inside a control: its own view attributes from `element` (text size when the
// width or height comes out 0), then the label part.
void ApplyInnerLabel(CLabel* label, const XmlElement& element) {
  CXMLViewAttributesParse view_parser;
  view_parser.Parse(label, element);
  label->SetAutoSize(label->GetLayout().width == 0, label->GetLayout().height == 0);
  label->ApplyLabelAttributes(ReadLabelAttributes(element));
}

}  // namespace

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
  if (image_view->GetLayout().width == 0 || image_view->GetLayout().height == 0)
    image_view->SetAutoSize(true);
  if (GUIImagePtr image = ParseImageAttribute(element, L"image", 1, 1))
    image_view->SetImage(image.release());
}

void CXMLAnimateImageAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLImageViewAttributesParse::Parse(view, element);
  auto* animated = dynamic_cast<CAnimateImageView*>(view);
  if (animated == nullptr) return;
  if (auto delay = ReadAnimationDelay(element)) animated->SetDelay(*delay);
  std::vector<GUIImagePtr> frames = ReadAnimationFrames(element);
  if (!frames.empty()) animated->SetFrames(std::move(frames));
}

void CXMLButtonAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLViewAttributesParse::Parse(view, element);
  auto* button = dynamic_cast<CButton*>(view);
  if (button == nullptr) return;
  CImageView* image_view = button->GetImageView();
  XmlElement image_element = FindChildElement(element, L"ImageAttr");
  if (image_element.IsValid()) {
    CXMLViewAttributesParse view_parser;
    view_parser.Parse(image_view, image_element);
    image_view->SetAutoSize(image_view->GetLayout().width == 0 ||
                            image_view->GetLayout().height == 0);
  } else {
    image_element = element;
  }
  if (GUIImagePtr image = ParseImageAttribute(image_element, L"image", 3, DefaultImageRows()))
    image_view->SetImage(image.release());
}

void CXMLButtonTextAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLButtonAttributesParse::Parse(view, element);
  auto* button = dynamic_cast<CButtonText*>(view);
  if (button == nullptr) return;
  const XmlElement label_element = FindChildElement(element, L"LabelAttr");
  if (label_element.IsValid()) {
    ApplyInnerLabel(button->GetLabel(), label_element);
  } else {
    button->GetLabel()->ApplyLabelAttributes(ReadLabelAttributes(element));
  }
}

void CXMLCheckBoxAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLButtonTextAttributesParse::Parse(view, element);
  if (auto check = ReadBool(element, L"check")) view->SetSelected(*check);
}

void CXMLTabItemAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLCheckBoxAttributesParse::Parse(view, element);
  auto* tab = dynamic_cast<CTabItem*>(view);
  if (tab == nullptr) return;
  if (auto name = ReadText(element, L"relation-name")) tab->SetRelationName(*name);
}

void CXMLProgressAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLViewAttributesParse::Parse(view, element);
  auto* progress = dynamic_cast<CProgress*>(view);
  if (progress == nullptr) return;
  if (GUIImagePtr image = ParseImageAttribute(element, L"progress-image", 1, 1))
    progress->SetProgressImage(image.release());
}

void CXMLPathLinkAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLRowColumnAttributesParse::Parse(view, element);
  auto* path = dynamic_cast<CPathLink*>(view);
  if (path == nullptr) return;
  const GUIColor color = ReadColor(element, L"text-color").value_or(path->GetSegmentColor());
  const GUIColor hover =
      ReadColor(element, L"text-hover-color").value_or(path->GetSegmentHoverColor());
  path->SetSegmentColors(color, hover);
  ApplyFontAttributes(path->GetFont(), element);
}

}  // namespace gui
