// The layout loader: files, templates, the control factory, paths and the example layout.
#include "gui/xml_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "gui/child_layout_container.h"
#include "gui/gui_app.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui/window_container_view.h"
#include "gui/xml_attributes.h"
#include "platform/text_codec.h"
#include "support/test_env.h"

namespace gui {
namespace {

// Feeds layout markup, as text or as files, to the loader and checks the view tree that comes out:
// child counts, names, class names, sizes and colours. Failure is part of the contract: a bad
// root, a missing file or an unknown tag yields an empty pointer or false, which the tests check
// directly. The tests that fill a window keep a GuiApp alive around it and pass file paths through
// the wide-string helper below. Tag registrations and the image folder outlast a single test, so
// the tests that change them set them again before they end.
std::wstring Wide(const std::filesystem::path& path) { return os::Utf8ToWide(path.string()); }

// Four children, one case each. "own" takes height 10 from the template but keeps its own width 30
// over the template's 20. "plain" has nothing of its own and gets 20 and the colour. "unknown"
// names a template that does not exist, which is no error: its own width 5 still applies. "xpath"
// shows that attributeT is evaluated as a path and not just compared with tag names: *[1] selects
// the first template, small, hence 20.
TEST(XmlLoadTest, TemplateComesFirstAndTheElementOverridesIt) {
  CXMLLoad loader;
  ViewPtr root = loader.LoadViewFromText(R"(<Frame>
      <AttributeTemplate><small width="20" height="10" bkcolor="#FF000010"/></AttributeTemplate>
      <View name="own" attributeT="small" width="30"/>
      <View name="plain" attributeT="small"/>
      <View name="unknown" attributeT="nothing" width="5"/>
      <View name="xpath" attributeT="*[1]"/>
    </Frame>)");
  ASSERT_TRUE(root);
  // Four and not five: AttributeTemplate sits among the children in the markup but never becomes a
  // view.
  EXPECT_EQ(root->GetChildCount(), 4);
  EXPECT_EQ(root->FindViewByName(L"own")->GetLayout().width, 30);
  EXPECT_EQ(root->FindViewByName(L"own")->GetLayout().height, 10);
  EXPECT_EQ(root->FindViewByName(L"plain")->GetLayout().width, 20);
  // The eight hex digits after the # become the number in the order they are written, so the
  // leading FF lands in the top byte.
  EXPECT_EQ(root->FindViewByName(L"plain")->GetBackgroundColor(), 0xFF000010u);
  EXPECT_EQ(root->FindViewByName(L"unknown")->GetLayout().width, 5);
  EXPECT_EQ(root->FindViewByName(L"xpath")->GetLayout().width, 20);
}

// An unknown tag drops its whole subtree; the children are not handed up to the parent. Comments
// and loose text produce no views either, so of the four things inside Vertical one remains.
TEST(XmlLoadTest, UnknownElementsAreSkippedWithTheirChildren) {
  CXMLLoad loader;
  ViewPtr root = loader.LoadViewFromText(R"(<Vertical>
      <Buton name="misspelt"><View name="lost"/></Buton>
      <!-- a comment -->
      text
      <View name="kept"/>
    </Vertical>)");
  ASSERT_TRUE(root);
  EXPECT_STREQ(root->GetClassName(), L"Vertical");
  // Asserted, because the next line reads child 0 and must not run on an empty container.
  ASSERT_EQ(root->GetChildCount(), 1);
  EXPECT_EQ(root->GetChildAt(0)->GetName(), L"kept");
  EXPECT_EQ(root->FindViewByName(L"lost"), nullptr);
  // An unknown root has no parent to be skipped in, so the whole load gives an empty pointer, the
  // same answer as for text that does not parse.
  EXPECT_FALSE(loader.LoadViewFromText("<Nothing/>"));
  EXPECT_FALSE(loader.LoadViewFromText("not xml"));
}

// The table pairs a tag with the class name its view reports, and the two may differ: TabBar
// builds a view that calls itself Group. Gird is the spelling the factory matches, so changing it
// in one place would break layouts that use it.
TEST(XmlLoadTest, FactoryKnowsTheContainerVocabularyAndTakesRegistrations) {
  struct Case {
    const wchar_t* tag;
    const wchar_t* class_name;
  } cases[] = {
      {L"View", L"View"},         {L"Frame", L"Frame"},
      {L"Window", L"Window"},     {L"Horizontal", L"Horizontal"},
      {L"Vertical", L"Vertical"}, {L"Gird", L"Gird"},
      {L"Group", L"Group"},       {L"GroupH", L"GroupH"},
      {L"GroupV", L"GroupV"},     {L"TabBar", L"Group"},
  };
  for (const Case& c : cases) {
    ViewPtr view = CreateViewByTag(c.tag);
    ASSERT_TRUE(view) << os::WideToUtf8(c.tag);
    EXPECT_STREQ(view->GetClassName(), c.class_name);
  }
  EXPECT_FALSE(CreateViewByTag(L"view"));  // exact case
  EXPECT_FALSE(CreateViewByTag(L""));
  EXPECT_FALSE(CreateViewByTag(L"TestWidget"));
  RegisterViewTag(L"TestWidget", [] { return std::make_shared<CFrame>(); });
  EXPECT_TRUE(CreateViewByTag(L"TestWidget"));
  // A null factory takes the tag out again. This also returns the registry to the state the check
  // before the registration relied on, which matters when the tests are repeated in one process.
  RegisterViewTag(L"TestWidget", nullptr);
  EXPECT_FALSE(CreateViewByTag(L"TestWidget"));
}

TEST(XmlLoadTest, FilesAndPaths) {
  // Declared first, so it is destroyed last and outlives the window further down.
  GuiApp app(nullptr, L"test");
  const auto dir = testenv::MakeDir("layouts");
  testenv::WriteFile(dir / "page.xml", R"(<Frame name="page"><View name="v"/></Frame>)");
  CXMLLoad loader;
  ViewPtr page = loader.LoadView(Wide(dir / "page.xml"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->GetName(), L"page");
  EXPECT_FALSE(CXMLLoad().LoadView(Wide(dir / "missing.xml")));
  // A path that exists but is a folder fails like a missing file.
  EXPECT_FALSE(CXMLLoad().LoadView(Wide(dir)));

  CWindow window;
  // The failing load comes first on purpose: the count of 0 shows that it left the window
  // untouched, and the count of 1 after the good load is then due to that load alone.
  EXPECT_FALSE(CXMLLoad().LoadWindow(&window, Wide(dir / "missing.xml")));
  EXPECT_EQ(window.GetRootView()->GetChildCount(), 0);
  EXPECT_TRUE(CXMLLoad().LoadWindow(&window, Wide(dir / "page.xml")));
  EXPECT_EQ(window.GetRootView()->GetChildCount(), 1);  // no native window: built all the same

  // An existing path is used unchanged; a bare name goes to skin/xml/ beside the program.
  EXPECT_EQ(ResolveSkinXmlPath(Wide(dir / "page.xml")), Wide(dir / "page.xml"));
  // The folder is joined without a slash, so GetExeFolder has to end in one.
  EXPECT_EQ(ResolveSkinXmlPath(L"main.xml"), GetExeFolder() + L"skin/xml/main.xml");
  // The same rule for general skin files: an existing path, here a folder, stays as it is, and a
  // relative name goes under skin/ without the xml part.
  EXPECT_EQ(ResolveSkinPath(Wide(dir)), Wide(dir));
  EXPECT_EQ(ResolveSkinPath(L"img/a.png"), GetExeFolder() + L"skin/img/a.png");
}

// The result of the first Load belongs to the object. A failure is kept even after the file
// appears, and a success is kept even when a later call names a path that is not there. Picking up
// a new or different file therefore takes a new object.
TEST(XmlLoadTest, AttributeTemplateFileIsLookedForOnlyOnce) {
  const auto dir = testenv::MakeDir("templates");
  const std::wstring path = Wide(dir / "row.xml");
  CXMLAttributeTemplate missing;
  EXPECT_FALSE(missing.Load(path));
  testenv::WriteFile(dir / "row.xml",
                     R"(<Item><AttributeTemplate><cell width="9"/></AttributeTemplate></Item>)");
  EXPECT_FALSE(missing.Load(path));  // the first answer stands

  CXMLAttributeTemplate found;
  ASSERT_TRUE(found.Load(path));
  EXPECT_TRUE(found.Load(L"/elsewhere/entirely.xml"));
  ASSERT_TRUE(found.GetTemplates().IsValid());

  // A row applies the kept templates to a view it builds itself.
  XmlDocument doc;
  XmlElement element;
  ASSERT_TRUE(doc.LoadXml(R"(<View attributeT="cell" height="4"/>)"));
  ASSERT_TRUE(doc.GetRoot(element));
  CView view;
  // This loader has loaded no layout, so the templates can reach it only through the third
  // argument. Width 9 comes from cell in row.xml, height 4 from the element itself, which belongs
  // to another document.
  CXMLLoad().ApplyAttributes(&view, element, found.GetTemplates());
  EXPECT_EQ(view.GetLayout().width, 9);
  EXPECT_EQ(view.GetLayout().height, 4);
}

// Elements below the limit are dropped while the views above it are kept, so the load still
// succeeds. Uncut, 240 frames would give 239 steps below the root; the test shows a cut only while
// kMaxDepth is smaller than that.
TEST(XmlLoadTest, DeepNestingIsCutInsteadOfExhaustingTheStack) {
  std::string xml;
  for (int i = 0; i < 240; ++i) xml += "<Frame>";
  for (int i = 0; i < 240; ++i) xml += "</Frame>";
  ViewPtr root = CXMLLoad().LoadViewFromText(xml);
  ASSERT_TRUE(root);
  int depth = 0;
  // Counts steps down from the root, which itself is not counted. Following child 0 is enough
  // because a frame here holds at most one child, and root keeps the chain alive while the raw
  // pointer walks it.
  for (CView* v = root.get(); v->GetChildCount() > 0; v = v->GetChildAt(0).get()) ++depth;
  EXPECT_EQ(depth, CXMLLoad::kMaxDepth);
}

// Every element and attribute the loader knows appears in the example layout, so a look at
// it shows the vocabulary, and loading it exercises every parser.
TEST(XmlLoadTest, ExampleLayoutCoversTheVocabulary) {
  const auto path = testenv::SourceDir() / "tests/gui/layouts/example.xml";
  const std::string text = testenv::ReadFile(path);
  ASSERT_FALSE(text.empty());
  // Searched for in the raw text and not in the view tree, since names such as AttributeTemplate
  // leave no view to find. Both lists are kept by hand: a new element or attribute needs an entry
  // here and a use in the example.
  const char* elements[] = {"Window",      "AttributeTemplate",
                            "View",        "Frame",
                            "Button",      "ButtonText",
                            "PathLink",    "CheckBox",
                            "ImageView",   "AnimateImageView",
                            "Label",       "LinkLabel",
                            "Progress",    "TabBar",
                            "TabItem",     "Edit",
                            "Horizontal",  "Vertical",
                            "Gird",        "Group",
                            "GroupH",      "GroupV",
                            "Caption",     "Line",
                            "List",        "ListHeader",
                            "MenuItem",    "MenuLabelItem",
                            "MenuView",    "ImageAttr",
                            "LabelAttr",   "VScroll",
                            "Thumb",       "TopButton",
                            "BottomButton"};
  for (const char* e : elements) EXPECT_NE(text.find(std::string("<") + e), std::string::npos) << e;
  const char* attributes[] = {"border",
                              "min",
                              "visible",
                              "layer",
                              "bkcolor",
                              "border-color",
                              "border-width",
                              "bkimage",
                              "shadow-image",
                              "shadow-width",
                              "margin-left",
                              "margin-right",
                              "margin-top",
                              "margin-bottom",
                              "width",
                              "height",
                              "min-left",
                              "align",
                              "enable",
                              "hand-cursor",
                              "corner-radius",
                              "hover-color",
                              "pushed-color",
                              "name",
                              "tooltip",
                              "font-name",
                              "font-size",
                              "bold",
                              "italic",
                              "underline",
                              "text",
                              "text-color",
                              "text-hover-color",
                              "text-disable-color",
                              "text-align",
                              "ellipsis",
                              "multi-line",
                              "image",
                              "image-mode",
                              "delay",
                              "image0",
                              "image1",
                              "check",
                              "relation-name",
                              "item-space",
                              "child-layout",
                              "x-space",
                              "y-space",
                              "line-count",
                              "item-height",
                              "item-size",
                              "grid",
                              "body-padding",
                              "thumb-min",
                              "max",
                              "text-padding",
                              "placeholder",
                              "placeholder-color",
                              "edit-offset",
                              "password",
                              "progress-image",
                              "attributeT",
                              "popup"};
  // The leading space and the =" pin the whole name, so image is not satisfied by bkimage or
  // image0.
  for (const char* a : attributes)
    EXPECT_NE(text.find(std::string(" ") + a + "=\""), std::string::npos) << a;

  GuiApp app(nullptr, L"test");
  SetImageFolder(Wide(testenv::SourceDir() / "tests/gui/layouts"));
  auto window = std::make_shared<CWindow>();
  // The 800 by 600 given here is what the root frame must still measure after the load. The
  // position 50, 50 does not show up there, as the frame starts at 0, 0.
  ASSERT_NE(window->Create(0, 50, 50, 800, 600, L"example", os::WS_POPUP), 0u);
  CXMLLoad loader;
  ASSERT_TRUE(loader.LoadWindow(window.get(), Wide(path)));
  CRootView* root = window->GetRootView();
  EXPECT_EQ(window->GetBorder(), 5);
  EXPECT_EQ(root->GetFrame(), (gui::Rect{0, 0, 800, 600}));
  for (const wchar_t* name : {L"content", L"toolbar", L"tabs", L"cells", L"options", L"popup-body"})
    EXPECT_NE(root->FindViewByName(name), nullptr) << os::WideToUtf8(name);
  // No call here asks for a sub window, so the one counted comes from loading the layout.
  EXPECT_EQ(window->GetSubWindows().size(), 1u);
  SetImageFolder(L"");
}

}  // namespace
}  // namespace gui
