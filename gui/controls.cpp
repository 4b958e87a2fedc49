/*
 * Fills the two registries that turn a layout into controls: element names lead to functions that
 * make a view, class names to functions that make an attribute parser. RegisterAll enters both
 * sets, and EnsureControlsRegistered puts it behind a once flag, so callers can ask for it before
 * each load.
 */
#include "gui/controls.h"

#include <memory>
#include <mutex>

#include "gui/button.h"
#include "gui/control_parsers.h"
#include "gui/edit.h"
#include "gui/image_view.h"
#include "gui/label.h"
#include "gui/list_body.h"
#include "gui/menu.h"
#include "gui/progress.h"
#include "gui/xml_load.h"

namespace gui {
namespace {

// The registry gets a factory rather than a view: each call makes a new T, so T must be
// default-constructible.
template <typename T>
void Tag(const wchar_t* tag) {
  RegisterViewTag(tag, [] { return std::make_shared<T>(); });
}

template <typename P>
void Parser(const wchar_t* class_name) {
  RegisterAttributesParser(class_name, [] { return std::make_unique<P>(); });
}

void RegisterAll() {
  Tag<CLabel>(L"Label");
  Tag<CLinkLabel>(L"LinkLabel");
  Tag<CPathLink>(L"PathLink");
  Tag<CImageView>(L"ImageView");
  Tag<CAnimateImageView>(L"AnimateImageView");
  Tag<CButton>(L"Button");
  Tag<CButtonText>(L"ButtonText");
  Tag<CCheckBox>(L"CheckBox");
  Tag<CTabItem>(L"TabItem");
  Tag<CProgress>(L"Progress");
  Tag<CLine>(L"Line");
  Tag<CCaptionBar>(L"Caption");
  Tag<CEdit>(L"Edit");
  Tag<CList>(L"List");
  Tag<CMenuItem>(L"MenuItem");
  Tag<CMenuLabelItem>(L"MenuLabelItem");
  Tag<CMenuView>(L"MenuView");
  Tag<CListHeader>(L"ListHeader");

  // A second table with its own keys: a control listed above without an entry here, such as
  // MenuItem, has no parser from this table.
  Parser<CXMLLabelAttributesParse>(L"Label");
  Parser<CXMLImageViewAttributesParse>(L"ImageView");
  Parser<CXMLAnimateImageAttributesParse>(L"AnimateImageView");
  Parser<CXMLButtonAttributesParse>(L"Button");
  Parser<CXMLButtonTextAttributesParse>(L"ButtonText");
  Parser<CXMLCheckBoxAttributesParse>(L"CheckBox");
  Parser<CXMLTabItemAttributesParse>(L"TabItem");
  Parser<CXMLProgressAttributesParse>(L"Progress");
  Parser<CXMLPathLinkAttributesParse>(L"PathLink");
  Parser<CXMLListAttributesParse>(L"List");
  Parser<CXMLEditAttributesParse>(L"Edit");
  // Links, captions and lines take only the view attributes.
}

}  // namespace

void EnsureControlsRegistered() {
  // Threads that arrive during the first call wait in call_once, so a return means that the tables
  // are filled.
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace gui
