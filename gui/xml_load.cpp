/*
 * Builds windows and view trees from layout XML. Each element's tag is looked up in a registry of
 * creators, the new view gets its attributes from a template and then from the element itself, and
 * its children are built the same way by recursion. For a window the root element sets up an
 * existing CWindow; for a view the root element becomes the view. Windows hosted inside a window
 * are queued while the tree is built, then created and filled by BuildWindow, because they need
 * the parent's native handle. The tag registry is shared between threads under a mutex.
 */
#include "gui/xml_load.h"

#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "core/file_util.h"
#include "gui/child_layout_container.h"
#include "gui/controls.h"
#include "gui/frame.h"
#include "gui/group.h"
#include "gui/gui_app.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui/window_container_view.h"
#include "gui/xml_attributes.h"
#include "platform/text_codec.h"

namespace gui {
namespace {

constexpr const wchar_t* kTemplatesTag = L"AttributeTemplate";

// Each call of the creator makes a new object. It is held by a shared_ptr from the start, which
// ApplyAttributes relies on when it calls weak_from_this.
template <typename T>
ViewCreator Make() {
  return [] { return std::make_shared<T>(); };
}

// The built-in tags are entered by the constructor, so they are there before the first lookup or
// registration can reach the map.
struct TagRegistry {
  std::mutex mutex;
  std::map<std::wstring, ViewCreator, std::less<>> creators;

  TagRegistry() {
    creators[L"View"] = Make<CView>();
    creators[L"Frame"] = Make<CFrame>();
    creators[L"Window"] = Make<CWindowContainerView>();
    creators[L"Horizontal"] = Make<CHorizontalContainer>();
    creators[L"Vertical"] = Make<CVerticalContainer>();
    creators[L"Gird"] = Make<CGirdContainer>();
    creators[L"Group"] = Make<CGroup>();
    creators[L"GroupH"] = Make<CGroupH>();
    creators[L"GroupV"] = Make<CGroupV>();
    creators[L"TabBar"] = Make<CTabBar>();
  }
};

TagRegistry& Tags() {
  static TagRegistry registry;
  return registry;
}

// Paths go to the file system as UTF-8 whatever the locale (std::filesystem's own wide
// conversion follows the locale and throws on text it cannot convert).
bool IsRegularFile(const std::wstring& path) {
  // With the error_code overload a missing or unreadable path answers false instead of throwing.
  std::error_code error;
  return !path.empty() &&
         std::filesystem::is_regular_file(std::filesystem::path(os::WideToUtf8(path)), error);
}

// Tells a simple child name from a query expression for SelectTemplate. "big_button" and "a.b-2"
// are plain; "2nd", ".x" and "a/b" are not. Letters outside ASCII depend on the C locale, because
// iswalnum does.
bool IsPlainName(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    if (!(std::iswalnum(static_cast<wint_t>(c)) || c == L'_' || c == L'-' || c == L'.'))
      return false;
  }
  return !std::iswdigit(static_cast<wint_t>(text.front())) && text.front() != L'-' &&
         text.front() != L'.';
}

}  // namespace

// The tags come out sorted, as the map keeps them, in a copy that later registrations do not
// change.
std::vector<std::wstring> GetViewTags() {
  EnsureControlsRegistered();
  std::lock_guard<std::mutex> lock(Tags().mutex);
  std::vector<std::wstring> tags;
  for (const auto& entry : Tags().creators) tags.push_back(entry.first);
  return tags;
}

// These elements configure their parent or hold templates and have no creator among the built-in
// tags.
bool IsLayoutPartElement(const std::wstring& tag) {
  for (const wchar_t* part : {kTemplatesTag, L"ImageAttr", L"LabelAttr", L"VScroll", L"Thumb",
                              L"TopButton", L"BottomButton"}) {
    if (tag == part) return true;
  }
  return false;
}

// Only a leading slash counts, so a path such as "C:/x" is treated as relative.
bool IsFullPath(const std::wstring& path) { return !path.empty() && path.front() == L'/'; }

ViewPtr CreateViewByTag(const std::wstring& tag) {
  EnsureControlsRegistered();
  ViewCreator creator;
  {
    std::lock_guard<std::mutex> lock(Tags().mutex);
    auto it = Tags().creators.find(tag);
    if (it == Tags().creators.end()) return nullptr;
    // The creator is copied so that it runs without the lock; one that registers or creates tags
    // itself would otherwise block on the mutex. An empty creator gives null instead of throwing.
    creator = it->second;
  }
  return creator ? creator() : nullptr;
}

void RegisterViewTag(const std::wstring& tag, ViewCreator creator) {
  std::lock_guard<std::mutex> lock(Tags().mutex);
  // The last registration wins, even over a built-in tag.
  Tags().creators[tag] = std::move(creator);
}

// A relative name is never looked up in the working folder: a layout of that name left in
// whatever folder the program was started from would replace the program's own.
std::wstring ResolveSkinXmlPath(const std::wstring& path) {
  if (IsFullPath(path)) return path;
  return GetExeFolder() + L"skin/xml/" + path;
}

std::wstring ResolveSkinPath(const std::wstring& path) {
  if (IsFullPath(path)) return path;
  return GetExeFolder() + L"skin/" + path;
}

// A plain name picks a direct child of the templates element, while anything else is run as a
// query on it. An invalid result means that no template applies.
XmlElement SelectTemplate(const XmlElement& templates, const std::wstring& selector) {
  if (!templates.IsValid() || selector.empty()) return {};
  if (IsPlainName(selector)) return FindChildElement(templates, selector.c_str());
  return templates.SelectSingleElement(selector);
}

bool CXMLLoad::LoadWindow(CWindow* window, const std::wstring& path) {
  if (!document_.Load(path)) return false;
  return BuildFromDocument(window);
}

bool CXMLLoad::LoadWindowFromText(CWindow* window, std::string_view text) {
  if (!document_.LoadXml(text)) return false;
  return BuildFromDocument(window);
}

bool CXMLLoad::BuildFromDocument(CWindow* window) {
  XmlElement root;
  if (!document_.GetRoot(root) || !root.IsValid()) return false;
  std::optional<ScopedImageFolder> images;
  // The override lasts until this function returns, so it also covers hosted windows: their
  // loaders have no image folder of their own but run inside this call on the same thread.
  if (!image_folder_.empty()) images.emplace(image_folder_);
  BuildWindow(window, root, FindChildElement(root, kTemplatesTag));
  return true;
}

ViewPtr CXMLLoad::LoadView(const std::wstring& path) {
  if (!document_.Load(path)) return nullptr;
  return ViewFromDocument();
}

ViewPtr CXMLLoad::LoadViewFromText(std::string_view text) {
  if (!document_.LoadXml(text)) return nullptr;
  return ViewFromDocument();
}

// An unknown root tag gives null, just like a document without a root.
ViewPtr CXMLLoad::ViewFromDocument() {
  XmlElement root;
  if (!document_.GetRoot(root) || !root.IsValid()) return nullptr;
  std::optional<ScopedImageFolder> images;
  if (!image_folder_.empty()) images.emplace(image_folder_);
  return CreateView(root, FindChildElement(root, kTemplatesTag));
}

// The order matters: the window's attributes first, then its views, then the hosted windows, and
// the paint thread last, so that painting starts on a finished tree.
void CXMLLoad::BuildWindow(CWindow* window, const XmlElement& element,
                           const XmlElement& templates) {
  if (window == nullptr) return;
  ApplyWindowAttributes(window, element);
  CRootView* root = window->GetRootView();
  for (ViewPtr& child : BuildChildren(element, templates)) root->AddChild(std::move(child));

  std::vector<SubwindowCreateInfo> pending;
  // Empties the member before the loop, so no entry can be handled twice. Windows hosted deeper
  // down go into the nested loader's own queue.
  pending.swap(pending_);
  for (SubwindowCreateInfo& info : pending) {
    const std::shared_ptr<CWindow>& hosted = info.host->GetHostedWindow();
    const bool popup = ReadBool(info.element, L"popup").value_or(false);
    // When the native window cannot be created, this host is left without content and the
    // remaining ones are still built.
    if (hosted->CreateSubWindow(window->GetHWND(), popup) == 0) continue;
    window->AddSubWindow(hosted.get());
    CXMLLoad loader;
    // The nested loader continues from the depth where the host stood; starting again at 0 would
    // let windows within windows escape kMaxDepth.
    loader.depth_ = info.depth;
    // Runs after CreateSubWindow because the "layer" attribute and the paint thread need the
    // native handle. The outer document's templates are passed on, so hosted content can use them
    // too.
    loader.BuildWindow(hosted.get(), info.element, templates);
    info.host->ObserveAncestors();
  }

  const Size size = window->GetSize();
  root->SetSize(size.cx, size.cy);
  if (window->GetHWND() != 0) window->StartPaintThread();
}

std::vector<ViewPtr> CXMLLoad::BuildChildren(const XmlElement& element,
                                             const XmlElement& templates) {
  std::vector<ViewPtr> views;
  // At the limit the deeper elements are dropped without an error, which bounds the recursion for
  // any document.
  if (depth_ >= kMaxDepth) return views;
  ++depth_;
  for (XmlElement child = element.FirstChildElement(); child.IsValid();
       child = child.NextSiblingElement()) {
    // Elements without a creator, such as the template block and the part elements, give null and
    // are skipped together with their content.
    if (ViewPtr view = CreateView(child, templates)) views.push_back(std::move(view));
  }
  --depth_;
  return views;
}

ViewPtr CXMLLoad::CreateView(const XmlElement& element, const XmlElement& templates) {
  ViewPtr view = CreateViewByTag(element.GetTagName());
  if (view) ApplyAttributes(view.get(), element, templates);
  return view;
}

void CXMLLoad::ApplyAttributes(CView* view, const XmlElement& element,
                               const XmlElement& templates) {
  if (view == nullptr) return;
  // One parser object serves both passes, because it remembers values such as the border colour
  // between them. The element is parsed second, so its own attributes override the template's.
  std::unique_ptr<CXMLViewAttributesParse> parser = MakeAttributesParser(view);
  std::wstring selector;
  if (element.GetAttribute(L"attributeT", selector)) {
    XmlElement chosen = SelectTemplate(templates, selector);
    if (chosen.IsValid()) parser->Parse(view, chosen);
  }
  parser->Parse(view, element);
  // The children of a hosted window belong to that window, not to this view, so they are not built
  // here. The element is queued with the current depth, and the shared_ptr keeps the host alive
  // until BuildWindow reaches it.
  if (std::wstring_view(view->GetClassName()) == CWindowContainerView::kClassName) {
    auto host = std::dynamic_pointer_cast<CWindowContainerView>(view->weak_from_this().lock());
    if (host) pending_.push_back({std::move(host), element, depth_});
    return;
  }
  for (ViewPtr& child : BuildChildren(element, templates)) view->AddChild(std::move(child));
}

// Only the first call does any work. Later calls return its result, failure included, whatever
// path they pass.
bool CXMLAttributeTemplate::Load(const std::wstring& path) {
  if (tried_) return loaded_;
  tried_ = true;
  const std::wstring resolved = ResolveSkinXmlPath(path);
  if (!IsRegularFile(resolved) || !document_.Load(resolved)) return false;
  if (!document_.GetRoot(root_) || !root_.IsValid()) return false;
  // A file without a template block still counts as loaded; templates_ is then invalid, and
  // SelectTemplate finds nothing in it.
  templates_ = FindChildElement(root_, kTemplatesTag);
  loaded_ = true;
  return true;
}

}  // namespace gui
