// Attribute parsers of the controls (labels, images, buttons, check boxes, tabs, progress,
// path links, lists, edits), chosen by the control's class name.
#pragma once

#include "gui/xml_attributes.h"

namespace gui {

// Each parser here overrides the single Parse entry point. RegisterAll in controls.cpp ties it to
// a class name, so a new parser has no effect until it has an entry there.
class CXMLLabelAttributesParse : public CXMLViewAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;
};

class CXMLImageViewAttributesParse : public CXMLViewAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;
};

class CXMLAnimateImageAttributesParse : public CXMLImageViewAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;
};

class CXMLButtonAttributesParse : public CXMLViewAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;

 protected:
  // The value a derived parser can change without a new Parse: 1 for buttons and text buttons, 2
  // from the check box parser down.
  virtual int DefaultImageRows() const { return 1; }
};

// First link of a chain: text button, check box and tab item parsers derive from one another in
// that order, so a change to a shared member here can reach all three.
class CXMLButtonTextAttributesParse : public CXMLButtonAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;
};

class CXMLCheckBoxAttributesParse : public CXMLButtonTextAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;

 protected:
  // Also holds for tab items, whose parser derives from this class and does not override it again.
  int DefaultImageRows() const override { return 2; }
};

class CXMLTabItemAttributesParse : public CXMLCheckBoxAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;
};

class CXMLProgressAttributesParse : public CXMLViewAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;
};

class CXMLPathLinkAttributesParse : public CXMLRowColumnAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;
};

class CXMLListAttributesParse : public CXMLRowColumnAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;
};

class CXMLEditAttributesParse : public CXMLViewAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;
};

}  // namespace gui
