// The attribute parsers: what each attribute of a layout element sets, with malformed values.
#include "gui/xml_attributes.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

#include "gui/child_layout_container.h"
#include "gui/group.h"
#include "gui/gui_app.h"
#include "gui/shadow_window.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/text_codec.h"
#include "support/test_env.h"

namespace gui {
namespace {

// Feeds small XML snippets to the layout loader and the attribute readers, then checks the views,
// windows and value structs that come out. Load runs a snippet through the whole loader, so
// templates and parser choice take part, while Element only parses the text so that a test can
// call one reader on the root itself. The table-driven tests build a fresh view for each case, so
// no case sees values left by another. The image folder, the parser registry and the C locale are
// shared by the whole process, so the tests that change them set them again at their end.
ViewPtr Load(const std::string& xml) {
  CXMLLoad loader;
  return loader.LoadViewFromText(xml);
}

// The caller owns the document, so it outlives the returned element. The tests finish with one
// element before they load new text into the same document. A failed EXPECT does not stop the
// helper: text that won't parse gives a default element and a failed test.
XmlElement Element(XmlDocument& doc, const std::string& xml) {
  XmlElement root;
  EXPECT_TRUE(doc.LoadXml(xml));
  EXPECT_TRUE(doc.GetRoot(root));
  return root;
}

// The colour of one pixel after painting `view` laid out in a w x h parent.
std::uint32_t PixelAfterPaint(CView* view, int w, int h, int x, int y) {
  GUIRenderPtr render(GUIRenderCreateRender(1, w, h));
  view->SetSize(w, h);
  view->Paint(render.get());
  cairo_surface_t* surface = render->GetSurface();
  // cairo may hold back drawing; the flush must come before the pixels are read through the raw
  // pointer.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The stride is in bytes and may exceed w * 4, so rows are stepped by it and pixels by 4. For
  // (10, 10) with a stride of 80 the offset is 10 * 80 + 10 * 4 = 840. The word is read in native
  // byte order, which gives 0xAARRGGBB.
  return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
}

TEST(XmlAttributesTest, LayoutAttributes) {
  struct Case {
    const char* attributes;
    std::function<void(const LayoutParams&)> check;
  } cases[] = {
      {R"(margin-left="1" margin-right="2" margin-top="3" margin-bottom="4")",
       [](const LayoutParams& l) {
         EXPECT_EQ(l.margin_left, 1);
         EXPECT_EQ(l.margin_right, 2);
         EXPECT_EQ(l.margin_top, 3);
         EXPECT_EQ(l.margin_bottom, 4);
       }},
      {R"(width="12px" height="abc" min-left="-5")",
       [](const LayoutParams& l) {
         // Digits are read up to the first other character, so the unit in "12px" is dropped.
         EXPECT_EQ(l.width, 12);
         EXPECT_EQ(l.height, 0);  // no leading digits: 0
         EXPECT_EQ(l.min_left, -5);
       }},
      {R"(align="right-bottom")",
       [](const LayoutParams& l) {
         // Both axes share one numbering: 1 is the far edge (right or bottom), 2 the centre and 0
         // the near edge.
         EXPECT_EQ(l.align_h, 1);
         EXPECT_EQ(l.align_v, 1);
       }},
      {R"(align="center-top")",
       [](const LayoutParams& l) {
         EXPECT_EQ(l.align_h, 2);
         EXPECT_EQ(l.align_v, 0);
       }},
      {R"(align="RIGHT")",  // no matching token: both axes keep their alignment
       [](const LayoutParams& l) {
         EXPECT_EQ(l.align_h, 0);
         EXPECT_EQ(l.align_v, 0);
       }},
      {R"(width="")",
       [](const LayoutParams& l) {
         EXPECT_EQ(l.width, 0);
         // An attribute that is absent leaves its field alone: min_left still holds its "not set"
         // marker, whereas the empty width above was parsed and gave 0.
         EXPECT_EQ(l.min_left, LayoutParams::kNoMinLeft);
       }},
  };
  for (const Case& c : cases) {
    ViewPtr view = Load(std::string("<View ") + c.attributes + "/>");
    // ASSERT leaves the test before a null view is dereferenced. It prints the attributes itself
    // because the trace starts only on the next line.
    ASSERT_TRUE(view) << c.attributes;
    SCOPED_TRACE(c.attributes);
    c.check(view->GetLayout());
  }
}

// For booleans, "true" in either case and non-zero numbers count as true; "yes" and an empty value
// are false. The hand cursor is different: the attribute's presence is enough, so even "0" sets
// it. A colour of six digits leaves the alpha byte 0, as in 0x00FFFFFF. A background image object
// exists even when the test has made no such file.
TEST(XmlAttributesTest, ViewAttributes) {
  struct Case {
    const char* attributes;
    std::function<void(CView*)> check;
  } cases[] = {
      {R"(visible="TRUE")", [](CView* v) { EXPECT_TRUE(v->IsVisible()); }},
      {R"(visible="2")", [](CView* v) { EXPECT_TRUE(v->IsVisible()); }},
      {R"(visible="yes")", [](CView* v) { EXPECT_FALSE(v->IsVisible()); }},
      {R"(visible="")", [](CView* v) { EXPECT_FALSE(v->IsVisible()); }},
      {R"(enable="0")", [](CView* v) { EXPECT_FALSE(v->IsEnabled()); }},
      {R"(enable="true")", [](CView* v) { EXPECT_TRUE(v->IsEnabled()); }},
      {R"(hand-cursor="0")", [](CView* v) { EXPECT_EQ(v->GetCursor(), kHandCursor); }},
      {R"(name="n1")", [](CView* v) { EXPECT_EQ(v->GetCursor(), 0u); }},
      {R"(bkcolor="#80000000")", [](CView* v) { EXPECT_EQ(v->GetBackgroundColor(), 0x80000000u); }},
      {R"(bkcolor="FFFFFF")", [](CView* v) { EXPECT_EQ(v->GetBackgroundColor(), 0x00FFFFFFu); }},
      {R"(bkcolor="nonsense")", [](CView* v) { EXPECT_EQ(v->GetBackgroundColor(), 0u); }},
      {R"(hover-color="#FF112233" pushed-color="#FF445566")",
       [](CView* v) {
         // No flag is cleared between the steps, so each check shows precedence: pushed wins over
         // hover, and selected wins over both.
         v->SetHover(true);
         EXPECT_EQ(v->GetStateColor(), 0xFF112233u);
         v->SetPushed(true);
         EXPECT_EQ(v->GetStateColor(), 0xFF445566u);
         v->SetSelected(true);  // selected views find no state colour
         EXPECT_EQ(v->GetStateColor(), 0u);
       }},
      {R"(name="the name" tooltip="提示")",
       [](CView* v) {
         EXPECT_EQ(v->GetName(), L"the name");
         EXPECT_EQ(v->GetTooltip(), L"提示");
       }},
      {R"(bkimage="missing.png,4,2")",
       [](CView* v) { EXPECT_NE(v->GetBackgroundImage(), nullptr); }},
  };
  for (const Case& c : cases) {
    ViewPtr view = Load(std::string("<View ") + c.attributes + "/>");
    ASSERT_TRUE(view) << c.attributes;
    SCOPED_TRACE(c.attributes);
    c.check(view.get());
  }
}

TEST(XmlAttributesTest, BorderFromTemplateAndElementCombine) {
  // The template gives the colour, the element the width; the stroke lies inside the frame.
  ViewPtr view = Load(R"(<View attributeT="t" border-width="2" width="20" height="20">
      <AttributeTemplate><t border-color="#FFFF0000" bkcolor="#FF0000FF"/></AttributeTemplate>
    </View>)");
  ASSERT_TRUE(view);
  // With a width of 2 the left stroke covers columns 0 and 1, so x = 0 shows the border colour
  // from the template. The point (10, 10) is well inside the stroke and shows the background.
  EXPECT_EQ(PixelAfterPaint(view.get(), 20, 20, 0, 10), 0xFFFF0000u);
  EXPECT_EQ(PixelAfterPaint(view.get(), 20, 20, 10, 10), 0xFF0000FFu);
}

TEST(XmlAttributesTest, ImageAttributesResolveAgainstTheImageFolder) {
  const auto folder = testenv::MakeDir("images");
  // A 2 x 1 PNG made with cairo: a sprite of two 1 x 1 cells.
  cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 4);
  ASSERT_EQ(cairo_surface_write_to_png(png, (folder / "sprite.png").c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(png);
  // Must come before the lookups below, which give bare file names and rely on this folder.
  SetImageFolder(os::Utf8ToWide(folder.string()));
  EXPECT_EQ(ResolveImageFile(L"sprite.png"), os::Utf8ToWide((folder / "sprite.png").string()));

  XmlDocument doc;
  XmlElement e = Element(doc, R"(<I image="sprite.png,4" other="sprite.png" image-mode="2"/>)");
  // The last two arguments are the default columns and rows, used for counts the value leaves out.
  // "sprite.png,4" gives only the columns, so 4 replaces 3 and the row default of 1 stays.
  GUIImagePtr image = ParseImageAttribute(e, L"image", 3, 1);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->IsLoaded());
  GUISize size;
  image->GetSize(&size);
  EXPECT_EQ(size.cx, 2);  // 8 pixels over 4 columns
  EXPECT_EQ(size.cy, 4);  // default 1 row
  // No counts in the value, so both defaults apply: 8 / 2 = 4 wide and 4 / 2 = 2 high.
  GUIImagePtr plain = ParseImageAttribute(e, L"other", 2, 2);
  ASSERT_TRUE(plain);
  plain->GetSize(&size);
  EXPECT_EQ(size.cx, 4);
  EXPECT_EQ(size.cy, 2);
  // A missing attribute gives an empty pointer, not an image without a file.
  EXPECT_FALSE(ParseImageAttribute(e, L"absent", 1, 1));
  SetImageFolder(L"");
}

TEST(XmlAttributesTest, ContainerAndGridAttributes) {
  ViewPtr row = Load(R"(<Horizontal width="400" height="50" item-space="8" child-layout="vertical">
      <View width="30" height="10" margin-left="4"/><View width="40" height="10"/>
    </Horizontal>)");
  auto* container = dynamic_cast<CChildLayoutContainer*>(row.get());
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->GetItemSpace(), 8);
  // The attribute wins over the direction that the Horizontal element has by itself.
  EXPECT_EQ(container->GetChildLayout(), kChildLayoutColumn);
  ViewPtr group = Load(R"(<Group child-layout="Horizontal" item-space="x"/>)");
  auto* g = dynamic_cast<CChildLayoutContainer*>(group.get());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetChildLayout(), kChildLayoutNone);  // case-sensitive: ignored
  EXPECT_EQ(g->GetItemSpace(), 0);

  ViewPtr grid = Load(R"(<Gird width="400" height="400" line-count="2" x-space="5" y-space="7">
      <View width="10" height="10"/><View width="10" height="10"/><View width="10" height="10"/>
    </Gird>)");
  auto* gird = dynamic_cast<CGirdContainer*>(grid.get());
  ASSERT_NE(gird, nullptr);
  EXPECT_EQ(gird->GetLineCount(), 2);
  // Setting the size lays the children out; the frames below depend on it.
  grid->SetSize(400, 400);
  // Two children go on a line. The second starts after one width and one gap: 10 + 5 = 15.
  EXPECT_EQ(grid->GetChildAt(1)->GetFrame(), (gui::Rect{15, 0, 10, 10}));
  // The third child wraps to the next line: 10 high plus a y-space of 7 gives 17.
  EXPECT_EQ(grid->GetChildAt(2)->GetFrame(), (gui::Rect{0, 17, 10, 10}));
}

// A global, because the loader gets its parser from the factory and the test never holds that
// object.
int g_counting_calls = 0;
struct CountingParse : CXMLViewAttributesParse {
  void Parse(CView* view, const XmlElement& element) override {
    ++g_counting_calls;
    // Passes on to the base parser, so the attributes are still applied while the calls are
    // counted.
    CXMLViewAttributesParse::Parse(view, element);
  }
};

template <typename T>
bool IsParser(CView* view) {
  std::unique_ptr<CXMLViewAttributesParse> parser = MakeAttributesParser(view);
  // typeid gives the dynamic type only for a reference to a polymorphic object; on the pointer it
  // would name the smart pointer's type. The match is exact, so a parser derived from T does not
  // count as T.
  const CXMLViewAttributesParse& ref = *parser;
  return typeid(ref) == typeid(T);
}

TEST(XmlAttributesTest, ParserChoiceFollowsTheClassName) {
  RegisterAttributesParser(L"GroupH", [] { return std::make_unique<CountingParse>(); });
  Load(R"(<GroupH attributeT="t"><AttributeTemplate><t/></AttributeTemplate></GroupH>)");
  EXPECT_EQ(g_counting_calls, 2);  // template, then the element
  // The registry outlives this test, so the counting factory must not stay in it for later GroupH
  // elements.
  RegisterAttributesParser(L"GroupH", nullptr);

  CView view;
  CGroupV column;
  CGirdContainer grid;
  EXPECT_TRUE(IsParser<CXMLViewAttributesParse>(&view));
  EXPECT_TRUE(IsParser<CXMLRowColumnAttributesParse>(&column));
  EXPECT_TRUE(IsParser<CXMLGirdAttributesParse>(&grid));
  // With no view to ask for a class name, the choice falls back to the plain view parser.
  EXPECT_TRUE(IsParser<CXMLViewAttributesParse>(nullptr));
}

TEST(XmlAttributesTest, ControlAttributeSets) {
  XmlDocument doc;
  // One element can carry the attributes of several controls because each reader takes only the
  // names it knows.
  XmlElement e = Element(doc, R"(<X font-name="宋体" font-size="14" bold="1" italic="no"
      underline="TRUE" text="好" text-color="#FF000001" text-hover-color="#FF000002"
      text-disable-color="#FF000003" text-align="Center" ellipsis="true" multi-line="0"
      max="20" text-padding="1,2,3,4" placeholder="请输入" placeholder-color="#FF999999"
      edit-offset="5,6" password="true" item-height="40" item-size="100,120" item-space="4,8" grid="1"
      body-padding="1,2,3" delay="50"><VScroll thumb-min="20"/></X>)");
  const LabelAttributes label = ReadLabelAttributes(e);
  EXPECT_EQ(label.font_name, L"宋体");
  EXPECT_EQ(label.font_size, 14);
  EXPECT_EQ(label.bold, true);
  // "no" is present but not true, so it reads as false; an absent attribute would leave the
  // optional empty.
  EXPECT_EQ(label.italic, false);
  EXPECT_EQ(label.underline, true);
  EXPECT_EQ(label.text, L"好");
  EXPECT_EQ(label.text_color, 0xFF000001u);
  EXPECT_EQ(label.text_hover_color, 0xFF000002u);
  EXPECT_EQ(label.text_disable_color, 0xFF000003u);
  // "Center" matches despite its capital, unlike the layout's align tokens.
  EXPECT_EQ(label.text_align, 1);
  EXPECT_EQ(label.ellipsis, true);
  EXPECT_EQ(label.multi_line, false);

  const EditAttributes edit = ReadEditAttributes(e);
  EXPECT_EQ(edit.max_length, 20);
  EXPECT_EQ(edit.text_padding, (RectValue{1, 2, 3, 4}));
  EXPECT_EQ(edit.placeholder, L"请输入");
  EXPECT_EQ(edit.placeholder_color, 0xFF999999u);
  EXPECT_EQ(edit.edit_offset, (PairValue{5, 6}));
  EXPECT_EQ(edit.password, true);

  const ListAttributes list = ReadListAttributes(e);
  EXPECT_EQ(list.item_height, 40);
  EXPECT_EQ(list.item_size, (PairValue{100, 120}));
  EXPECT_EQ(list.item_space, (PairValue{4, 8}));
  EXPECT_EQ(list.grid, true);
  EXPECT_FALSE(list.body_padding.has_value());  // three numbers only: ignored
  // Read from the VScroll child, not from the element itself.
  EXPECT_EQ(list.thumb_min, 20);
  EXPECT_EQ(ReadAnimationDelay(e), 50);

  XmlElement bare = Element(doc, R"(<X text-align="middle"><VScroll/></X>)");
  // An unknown word leaves the alignment unset, so the control can tell it from a real choice.
  EXPECT_FALSE(ReadLabelAttributes(bare).text_align.has_value());
  EXPECT_FALSE(ReadLabelAttributes(bare).text.has_value());
  // Unlike the optional fields, the thumb minimum has a default when the attribute is missing.
  EXPECT_EQ(ReadListAttributes(bare).thumb_min, kDefaultThumbMin);
  EXPECT_FALSE(ReadAnimationDelay(bare).has_value());

  XmlElement frames = Element(doc, R"(<X image0="a.png" image1="b.png" image3="d.png"/>)");
  // image0 and image1 are taken; the search ends at the missing image2, so image3 is not reached.
  EXPECT_EQ(ReadAnimationFrames(frames).size(), 2u);  // up to the first missing index
}

TEST(XmlAttributesTest, FontAttributes) {
  XmlDocument doc;
  XmlElement e = Element(doc, R"(<X font-name="Noto Sans" font-size="18" bold="true"/>)");
  GUIFontPtr font(GUIRenderCreateFont());
  ApplyFontAttributes(font.get(), e);
  EXPECT_EQ(font->GetName(), L"Noto Sans");
  EXPECT_EQ(font->GetSize(), 18.0);
  EXPECT_TRUE(font->IsBold());
  EXPECT_FALSE(font->IsItalic());
  ApplyFontAttributes(nullptr, e);  // nothing to apply to
}

TEST(XmlAttributesTest, WindowAttributes) {
  // Declared before the windows, so it is destroyed after them.
  GuiApp app(nullptr, L"test");
  CWindow window;
  // The native window must exist first: visible and layer act on it. It is created without
  // WS_VISIBLE, so its being visible below comes from the attribute.
  ASSERT_NE(window.Create(0, 10, 10, 200, 100, L"", os::WS_POPUP), 0u);
  XmlDocument doc;
  XmlElement e = Element(doc, R"(<Window border="7" min="120,80" visible="1" layer="true"
      bkcolor="#FF101010" border-color="#FF202020" border-width="1" shadow-image="s.png"
      shadow-width="9"/>)");
  ApplyWindowAttributes(&window, e);
  EXPECT_EQ(window.GetBorder(), 7);
  EXPECT_EQ(window.GetMinSize(), (Size{120, 80}));
  EXPECT_TRUE(os::IsWindowVisible(window.GetHWND()));
  EXPECT_NE(os::GetWindowLongPtr(window.GetHWND(), os::GWL_EXSTYLE) & os::WS_EX_LAYERED, 0);
  EXPECT_EQ(window.GetRootView()->GetBackgroundColor(), 0xFF101010u);
  // The shadow comes from shadow-image, and shadow-width then sizes it. ASSERT guards the
  // dereferences that follow.
  ASSERT_TRUE(window.GetShadow());
  EXPECT_EQ(window.GetShadow()->GetShadowWidth(), 9);
  EXPECT_NE(window.GetShadow()->GetRootView()->GetBackgroundImage(), nullptr);

  CWindow plain;
  ASSERT_NE(plain.Create(0, 10, 10, 200, 100, L"", os::WS_POPUP), 0u);
  XmlElement bad = Element(doc, R"(<Window border="x" min="120" shadow-width="5"/>)");
  ApplyWindowAttributes(&plain, bad);
  EXPECT_EQ(plain.GetBorder(), 0);
  EXPECT_EQ(plain.GetMinSize(), (Size{0, 0}));  // a pair with one number is ignored
  EXPECT_FALSE(plain.GetShadow());              // shadow-width alone makes no shadow
  // A null window is accepted and nothing is applied.
  ApplyWindowAttributes(nullptr, bad);
}

}  // namespace
}  // namespace gui

namespace gui {
namespace {

// Under the plain C locale std::filesystem cannot convert non-ASCII wide text and throws;
// resolving Chinese file names must still work (paths reach the file system as UTF-8).
TEST(XmlPathResolutionTest, ChineseNamesUnderTheCLocale) {
  const auto dir = testenv::MakeDir("skin");
  testenv::WriteFile(dir / "图片.png", "x");
  testenv::WriteFile(dir / "布局.xml", "<Window/>");
  // Changes the locale for the whole process, so it comes after the files are written and is set
  // again at the end.
  setlocale(LC_ALL, "C");
  const std::wstring image = os::Utf8ToWide((dir / "图片.png").string());
  const std::wstring layout = os::Utf8ToWide((dir / "布局.xml").string());
  // The full path of an existing file comes back unchanged, so the comparison also shows that no
  // character was lost on the way.
  EXPECT_EQ(ResolveImageFile(image), image);
  EXPECT_EQ(ResolveSkinXmlPath(layout), layout);
  EXPECT_EQ(ResolveSkinPath(image), image);
  // Noncharacters and a file that was never made: only the absence of an exception is checked, not
  // the result.
  EXPECT_NO_THROW(ResolveImageFile(L"\U0010FFFF\uFFFE缺.png"));
  setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace
}  // namespace gui
