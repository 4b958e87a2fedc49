// The layout loader: builds windows and view trees from the skin's layout XML files. One view
// per element through the control factory (element name -> control class), attributes through
// the parser of the control's class, shared attribute sets ("AttributeTemplate") applied
// before an element's own attributes, and the native windows of "Window" sub-window elements.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/xml_document.h"

namespace gui {

class CView;
class CWindow;
class CWindowContainerView;
using ViewPtr = std::shared_ptr<CView>;

// The control factory: a new view for an element name (exact case), or null for a name
// outside the vocabulary.
ViewPtr CreateViewByTag(const std::wstring& tag);
// Control classes add their element names to the factory.
using ViewCreator = std::function<ViewPtr()>;
void RegisterViewTag(const std::wstring& tag, ViewCreator creator);

// The loader's vocabulary, for checks of the skin's files: the element names that make views,
// and the element names that only configure the element around them ("AttributeTemplate",
// "ImageAttr", "LabelAttr", a list's "VScroll" and its buttons).
std::vector<std::wstring> GetViewTags();
bool IsLayoutPartElement(const std::wstring& tag);

// A full path unchanged; a relative one is <program folder>/skin/xml/<path>, whatever the
// working folder holds.
std::wstring ResolveSkinXmlPath(const std::wstring& path);
// A full path unchanged; a relative one is <program folder>/skin/<path>.
std::wstring ResolveSkinPath(const std::wstring& path);
// A path that starts at the root ("/"), which the skin folders never prefix.
bool IsFullPath(const std::wstring& path);

class CXMLLoad {
 public:
  // Deeper elements are skipped with everything below them, so a hostile file cannot exhaust
  // the stack.
  static constexpr int kMaxDepth = 200;

  struct SubwindowCreateInfo {
    std::shared_ptr<CWindowContainerView> host;
    XmlElement element;
    int depth = 0;  // of the element, so nesting across sub-windows stays bounded
  };

  // Image files of what this loader builds resolve against `folder` (see ScopedImageFolder);
  // empty: the process's image folder.
  void SetImageFolder(std::wstring folder) { image_folder_ = std::move(folder); }

  // False when the file cannot be opened or has no root element.
  bool LoadWindow(CWindow* window, const std::wstring& path);
  // The same from layout text in memory (tests, fuzzing).
  bool LoadWindowFromText(CWindow* window, std::string_view text);
  // A detached view tree; empty on failure. Sub-windows of such a load are not created.
  ViewPtr LoadView(const std::wstring& path);
  ViewPtr LoadViewFromText(std::string_view text);

  void BuildWindow(CWindow* window, const XmlElement& element, const XmlElement& templates);
  std::vector<ViewPtr> BuildChildren(const XmlElement& element, const XmlElement& templates);
  ViewPtr CreateView(const XmlElement& element, const XmlElement& templates);
  // Template (when "attributeT" selects one), then the element's own attributes, then the
  // children (queued for later inside the sub-window for a "Window" view).
  void ApplyAttributes(CView* view, const XmlElement& element, const XmlElement& templates);

  const std::vector<SubwindowCreateInfo>& GetPendingSubwindows() const { return pending_; }

 private:
  bool BuildFromDocument(CWindow* window);
  ViewPtr ViewFromDocument();

  XmlDocument document_;
  std::wstring image_folder_;
  std::vector<SubwindowCreateInfo> pending_;
  int depth_ = 0;
};

// The templates of one layout file, kept by list rows that build themselves later.
class CXMLAttributeTemplate {
 public:
  // Only the first call looks for the file; later calls report what the first found.
  bool Load(const std::wstring& path);
  const XmlElement& GetRoot() const { return root_; }
  const XmlElement& GetTemplates() const { return templates_; }

 private:
  XmlDocument document_;
  XmlElement root_;
  XmlElement templates_;
  bool tried_ = false;
  bool loaded_ = false;
};

// The template an "attributeT" value selects among the "AttributeTemplate" element's children:
// a plain name selects the first child of that tag; anything else is an XPath expression.
XmlElement SelectTemplate(const XmlElement& templates, const std::wstring& selector);

}  // namespace gui
