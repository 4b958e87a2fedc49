// What ships in the skin folders beside the programs (bin/skin, bin/AccountSkin, bin/Data/up):
// every layout loads and keeps to the loader's vocabulary, every image it names decodes and
// divides into its grid, the names the controllers look up exist with the classes they need,
// the shared images have their listed sizes, the desktop entry and its icon are valid, and
// the main window and the alerts render with the brand colours and no missing glyph.
//
// The tables live beside this file, one file per layout or group of images, so a new screen
// adds its own file: skin_names/*.txt ("layout <path>" then "<name> <class> [unique]" lines,
// "part <Name> <view>..." before the names looked up inside each of those views)
// and skin_images/*.txt ("<path> <cell width> <cell height> <columns> <rows>" lines).
#include <cairo.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "account/head_ui.h"
#include "components/render/render_font.h"
#include "components/windowkit/controls.h"
#include "gui/button.h"
#include "gui/edit.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/root_view.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui/xml_attributes.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/window_backend.h"
#include "skin_layouts/all.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using os::headless::PumpUntil;

constexpr std::uint32_t kBrand = 0xFF2B6DF8u;

// The skin folders and the folder their relative image names start from.
const std::vector<std::string> kSkinRoots = {"skin", "AccountSkin", "Data/up"};

std::wstring Wide(const std::string& text) { return os::Utf8ToWide(text); }
std::wstring Wide(const fs::path& path) { return os::Utf8ToWide(path.string()); }
std::string Narrow(const std::wstring& text) { return os::WideToUtf8(text); }

// ---------------------------------------------------------------------------------------------
// Layout files read with libxml2, to see exactly what the files say.

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

std::string Name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

std::optional<std::string> Attr(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return std::nullopt;
  std::string text = reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

std::vector<xmlNode*> Children(const xmlNode* node) {
  std::vector<xmlNode*> out;
  for (xmlNode* c = node->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) out.push_back(c);
  return out;
}

std::vector<std::pair<std::string, std::string>> Attributes(const xmlNode* node) {
  std::vector<std::pair<std::string, std::string>> out;
  for (xmlAttr* a = node->properties; a != nullptr; a = a->next) {
    const std::string name = reinterpret_cast<const char*>(a->name);
    out.emplace_back(name, Attr(node, name.c_str()).value_or(""));
  }
  return out;
}

struct Layout {
  fs::path path;       // in bin/
  std::string rel;     // "skin/xml/main.xml"
  fs::path image_dir;  // where its relative image names resolve
  XmlDocPtr doc;
  xmlNode* root() const { return xmlDocGetRootElement(doc.get()); }
};

std::vector<Layout> AllLayouts() {
  std::vector<Layout> out;
  const fs::path bin = testenv::BinDir();
  for (const std::string& root : kSkinRoots) {
    if (!fs::is_directory(bin / root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(bin / root)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
      Layout layout;
      layout.path = entry.path();
      layout.rel = fs::relative(entry.path(), bin).generic_string();
      layout.image_dir = bin / root;
      layout.doc.reset(xmlReadFile(entry.path().c_str(), nullptr, XML_PARSE_NONET));
      out.push_back(std::move(layout));
    }
  }
  std::sort(out.begin(), out.end(), [](const Layout& a, const Layout& b) { return a.rel < b.rel; });
  return out;
}

const Layout* FindLayout(const std::vector<Layout>& layouts, const std::string& rel) {
  for (const Layout& layout : layouts)
    if (layout.rel == rel) return &layout;
  return nullptr;
}

xmlNode* TemplatesOf(const Layout& layout) {
  for (xmlNode* c : Children(layout.root()))
    if (Name(c) == "AttributeTemplate") return c;
  return nullptr;
}

xmlNode* TemplateFor(const Layout& layout, const xmlNode* element) {
  const std::optional<std::string> selector = Attr(element, "attributeT");
  xmlNode* templates = TemplatesOf(layout);
  if (!selector || templates == nullptr) return nullptr;
  for (xmlNode* t : Children(templates))
    if (Name(t) == *selector) return t;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Images.

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceFree>;

SurfacePtr LoadPng(const fs::path& path) {
  SurfacePtr surface(cairo_image_surface_create_from_png(path.c_str()));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
}

bool CellsEqual(cairo_surface_t* s, int cw, int ch, int a_col, int a_row, int b_col, int b_row) {
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x)
      if (PixelAt(s, a_col * cw + x, a_row * ch + y) != PixelAt(s, b_col * cw + x, b_row * ch + y))
        return false;
  return true;
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 8) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

// The grid an image attribute gets when its value names none, by the element that uses it.
std::pair<int, int> DefaultGrid(const std::string& tag, const std::string& attribute) {
  if (attribute != "image") return {1, 1};
  if (tag == "CheckBox" || tag == "TabItem") return {3, 2};
  if (tag == "Button" || tag == "ButtonText") return {3, 1};
  return {1, 1};
}

bool IsImageAttribute(const std::string& name) {
  return name == "image" || name == "bkimage" || name == "shadow-image" ||
         name == "progress-image" ||
         (name.size() > 5 && name.rfind("image", 0) == 0 &&
          std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// "file[,columns[,rows]]" of an image value, checked against the file: it decodes and its
// width and height divide by the grid. Empty when all is well, else what is wrong.
std::string CheckImageValue(const fs::path& image_dir, const std::string& value,
                            std::pair<int, int> grid) {
  std::stringstream parts(value);
  std::string file;
  std::getline(parts, file, ',');
  std::string number;
  if (std::getline(parts, number, ',')) grid.first = std::atoi(number.c_str());
  if (std::getline(parts, number, ',')) grid.second = std::atoi(number.c_str());
  if (file.empty() || file.front() == '/') return "\"" + value + "\" is not a skin image";
  SurfacePtr png = LoadPng(image_dir / file);
  if (!png) return "\"" + file + "\" does not decode";
  const int w = cairo_image_surface_get_width(png.get());
  const int h = cairo_image_surface_get_height(png.get());
  if (grid.first <= 0 || grid.second <= 0 || w % grid.first != 0 || h % grid.second != 0) {
    return "\"" + file + "\" (" + std::to_string(w) + "x" + std::to_string(h) +
           ") does not divide into " + std::to_string(grid.first) + "x" +
           std::to_string(grid.second);
  }
  return {};
}

bool IsArgbColor(const std::string& value) {
  return value.size() == 9 && value[0] == '#' &&
         std::all_of(value.begin() + 1, value.end(), [](char c) { return std::isxdigit(c); });
}

std::string Describe(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Checks of one layout file's text.

class LayoutChecker {
 public:
  explicit LayoutChecker(const Layout& layout) : layout_(layout) {}

  std::vector<std::string> Run() {
    for (xmlNode* c : Children(layout_.root())) Visit(c, Name(layout_.root()));
    CheckAttributes(layout_.root(), Name(layout_.root()));
    return problems_;
  }

 private:
  void Problem(const xmlNode* node, const std::string& what) {
    problems_.push_back(layout_.rel + ":" + std::to_string(xmlGetLineNo(node)) + ": " + what);
  }

  void Visit(xmlNode* node, const std::string& parent_tag) {
    const std::string tag = Name(node);
    if (tag == "AttributeTemplate") {
      // Template tags are free names; their attributes and parts are checked where used.
      for (xmlNode* t : Children(node)) {
        CheckAttributeNames(t);
        for (xmlNode* part : Children(t)) CheckAttributeNames(part);
      }
      return;
    }
    const bool part = gui::IsLayoutPartElement(Wide(tag));
    const std::vector<std::wstring> tags = gui::GetViewTags();
    if (!part && std::find(tags.begin(), tags.end(), Wide(tag)) == tags.end()) {
      Problem(node, "element <" + tag + "> is not in the loader's vocabulary");
      return;
    }
    // The parts of a control take the control's image grid.
    const std::string grid_tag = part ? parent_tag : tag;
    CheckAttributes(node, grid_tag);
    if (xmlNode* t = TemplateFor(layout_, node)) {
      CheckAttributes(t, grid_tag);
      for (xmlNode* p : Children(t)) CheckAttributes(p, grid_tag);
    } else if (Attr(node, "attributeT")) {
      Problem(node, "template \"" + *Attr(node, "attributeT") + "\" is missing");
    }
    for (xmlNode* c : Children(node)) Visit(c, grid_tag);
  }

  void CheckAttributeNames(const xmlNode* node) {
    for (const auto& [name, value] : Attributes(node)) {
      if (!gui::IsLayoutAttributeName(Wide(name)))
        Problem(node, "attribute \"" + name + "\" is not read by the loader");
    }
  }

  void CheckAttributes(const xmlNode* node, const std::string& grid_tag) {
    CheckAttributeNames(node);
    for (const auto& [name, value] : Attributes(node)) {
      if (name.size() >= 5 && name.compare(name.size() - 5, 5, "color") == 0 && !IsArgbColor(value))
        Problem(node, Describe({name, "=\"", value, "\" is not #AARRGGBB"}));
      if (IsImageAttribute(name)) {
        const std::string error =
            CheckImageValue(layout_.image_dir, value, DefaultGrid(grid_tag, name));
        if (!error.empty()) Problem(node, Describe({name, ": ", error}));
      }
    }
  }

  const Layout& layout_;
  std::vector<std::string> problems_;
};

// Serialised attributes and parts of a template, to compare one tag across files.
std::string TemplateText(const xmlNode* t) {
  std::string text;
  auto attrs = Attributes(t);
  std::sort(attrs.begin(), attrs.end());
  for (const auto& [name, value] : attrs) text.append(name).append("=").append(value).append(";");
  for (xmlNode* part : Children(t))
    text.append("<").append(Name(part)).append(">").append(TemplateText(part));
  return text;
}

// ---------------------------------------------------------------------------------------------
// The tables beside this file.

struct NameRow {
  std::string name;
  std::string cls;
  bool unique = false;
  std::vector<std::string> within;  // looked up inside each of these views; else the root
};
struct NamesTable {
  std::string file;    // the table
  std::string layout;  // "skin/xml/main.xml"
  std::vector<NameRow> rows;
};

std::vector<std::vector<std::string>> ReadTable(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::stringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

std::vector<fs::path> TableFiles(const std::string& folder) {
  std::vector<fs::path> files;
  const fs::path dir = testenv::SourceDir() / "tests/resources" / folder;
  if (fs::is_directory(dir)) {
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<NamesTable> NamesTables() {
  std::vector<NamesTable> tables;
  for (const fs::path& file : TableFiles("skin_names")) {
    NamesTable table;
    table.file = file.filename().string();
    std::vector<std::string> within;
    for (const auto& row : ReadTable(file)) {
      if (row[0] == "layout" && row.size() == 2) {
        table.layout = row[1];
      } else if (row[0] == "part" && row.size() >= 3) {
        within.assign(row.begin() + 2, row.end());
      } else if (row.size() >= 2) {
        table.rows.push_back({row[0], row[1], row.size() > 2 && row[2] == "unique", within});
      }
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

// ---------------------------------------------------------------------------------------------
// Fixture: a headless screen and application, and layouts loaded into windows.

class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    app_ = std::make_unique<GuiApp>(nullptr, L"skin");
    app_->SetResourceFolder(Wide(testenv::BinDir() / "skin"), L"KelmSkinTestWindow");
    os::headless::MoveTo(-1000, -1000);
  }
  void TearDown() override {
    windows_.clear();
    os::headless::PumpMessages();
    gui::SetImageFolder(L"");
    app_.reset();
  }

  // The layout built as the program builds it: a window for a "Window" root, else a view.
  gui::CView* Load(const Layout& layout, int width = 1045, int height = 620) {
    gui::SetImageFolder(Wide(layout.image_dir));
    if (Name(layout.root()) == "Window") {
      auto window = std::make_shared<gui::CWindow>();
      if (window->Create(0, 0, 0, width, height, L"skin", os::WS_POPUP | os::WS_VISIBLE) == 0)
        return nullptr;
      if (!gui::CXMLLoad().LoadWindow(window.get(), Wide(layout.path))) return nullptr;
      windows_.push_back(window);
      return window->GetRootView();
    }
    gui::ViewPtr view = gui::CXMLLoad().LoadView(Wide(layout.path));
    if (!view) return nullptr;
    views_.push_back(view);
    return view.get();
  }

  std::unique_ptr<GuiApp> app_;
  std::vector<std::shared_ptr<gui::CWindow>> windows_;
  std::vector<gui::ViewPtr> views_;
};

TEST_F(SkinTest, EveryLayoutLoadsAndKeepsToTheVocabulary) {
  // The account module's dialogs also use the window kit's controls and the head picture.
  windowkit::RegisterControls();
  account::CHeadUI::Register();
  const std::vector<Layout> layouts = AllLayouts();
  ASSERT_NE(FindLayout(layouts, "skin/xml/main.xml"), nullptr);
  std::map<std::string, std::pair<std::string, std::string>> templates;  // tag -> file, text
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.rel);
    ASSERT_TRUE(layout.doc) << "not well-formed";
    for (const std::string& problem : LayoutChecker(layout).Run()) ADD_FAILURE() << problem;
    if (xmlNode* t = TemplatesOf(layout)) {
      for (xmlNode* item : Children(t)) {
        const auto [it, added] =
            templates.emplace(Name(item), std::pair{layout.rel, TemplateText(item)});
        if (!added && it->second.second != TemplateText(item)) {
          ADD_FAILURE() << "template <" << Name(item) << "> differs from the one in "
                        << it->second.first;
        }
      }
    }
    EXPECT_NE(Load(layout), nullptr) << "does not load";
  }
}

// The vocabulary the checks above use is the loader's whole vocabulary: the framework's own
// example layout, which uses every element and attribute the loader reads, keeps to it.
TEST(SkinVocabularyTest, CoversTheFrameworksExampleLayout) {
  const fs::path example = testenv::SourceDir() / "tests/gui/layouts/example.xml";
  XmlDocPtr doc(xmlReadFile(example.c_str(), nullptr, XML_PARSE_NONET));
  ASSERT_TRUE(doc);
  const std::vector<std::wstring> tags = gui::GetViewTags();
  std::vector<std::pair<xmlNode*, bool>> pending = {{xmlDocGetRootElement(doc.get()), false}};
  int attributes = 0;
  while (!pending.empty()) {
    auto [node, in_templates] = pending.back();
    pending.pop_back();
    const std::string tag = Name(node);
    const bool known = gui::IsLayoutPartElement(Wide(tag)) ||
                       std::find(tags.begin(), tags.end(), Wide(tag)) != tags.end();
    // Misspelt tags are part of the example on purpose; template children are free names.
    if (!in_templates && !known && tag.find("Misspelt") == std::string::npos)
      ADD_FAILURE() << "<" << tag << "> is not in the vocabulary";
    for (const auto& [name, value] : Attributes(node)) {
      EXPECT_TRUE(gui::IsLayoutAttributeName(Wide(name))) << name;
      ++attributes;
    }
    for (xmlNode* c : Children(node))
      pending.emplace_back(c, in_templates || tag == "AttributeTemplate");
  }
  EXPECT_GT(attributes, 60);
}

TEST_F(SkinTest, LookedUpNamesExistWithTheirClasses) {
  const std::vector<Layout> layouts = AllLayouts();
  const std::vector<NamesTable> tables = NamesTables();
  ASSERT_FALSE(tables.empty());
  for (const NamesTable& table : tables) {
    SCOPED_TRACE(table.file);
    const Layout* layout = FindLayout(layouts, table.layout);
    ASSERT_NE(layout, nullptr) << table.layout << " is not in bin/";
    gui::CView* root = Load(*layout);
    ASSERT_NE(root, nullptr);
    // Names in the file's text, for the uniqueness check (templates name nothing).
    std::map<std::string, int> counts;
    std::vector<xmlNode*> pending = {layout->root()};
    while (!pending.empty()) {
      xmlNode* node = pending.back();
      pending.pop_back();
      if (auto name = Attr(node, "name")) ++counts[*name];
      for (xmlNode* c : Children(node)) pending.push_back(c);
    }
    for (const NameRow& row : table.rows) {
      std::vector<const gui::CView*> hosts;
      for (const std::string& host : row.within) hosts.push_back(root->FindViewByName(Wide(host)));
      if (row.within.empty()) hosts.push_back(root);
      for (const gui::CView* host : hosts) {
        gui::CView* view = host != nullptr ? host->FindViewByName(Wide(row.name)) : nullptr;
        if (view == nullptr) {
          ADD_FAILURE() << "\"" << row.name << "\" is missing";
          continue;
        }
        EXPECT_TRUE(view->IsClass(Wide(row.cls)))
            << "\"" << row.name << "\" is a " << Narrow(view->GetClassName()) << ", not a "
            << row.cls;
      }
      if (row.unique) EXPECT_EQ(counts[row.name], 1) << "\"" << row.name << "\" is not unique";
    }
  }
}

// The controllers' view structs, written from the same tables: each binds to its shipped layout,
// and each of its parts inside every view the part names.
template <typename Part>
void BindPart(const gui::CView* root) {
  for (const wchar_t* host : Part::kHosts) {
    SCOPED_TRACE(Narrow(host));
    Part part;
    EXPECT_TRUE(part.Bind(root->FindViewByName(host)));
  }
}

TEST_F(SkinTest, EveryLayoutsViewStructBinds) {
  windowkit::RegisterControls();
  account::CHeadUI::Register();
  const std::vector<Layout> layouts = AllLayouts();
  auto bind = [&](auto views) {
    SCOPED_TRACE(views.kLayout);
    const Layout* layout = FindLayout(layouts, views.kLayout);
    ASSERT_NE(layout, nullptr);
    gui::CView* root = Load(*layout);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(views.Bind(root));
    std::apply([&](auto... parts) { (BindPart<decltype(parts)>(root), ...); },
               typename decltype(views)::Parts{});
  };
  std::apply([&](auto... structs) { (bind(structs), ...); }, skin::AllLayouts{});
  // The category part's list sits in its page area, where the page shows it.
  skin::MainLayout::CategoryFrame category;
  ASSERT_TRUE(category.Bind(Load(*FindLayout(layouts, "skin/xml/main.xml"))));
  EXPECT_EQ(category.nav_tab_bar->GetParent(), category.frame2);
}

// A skin that lacks a view, or names one with another class, fails the bind, says which layout
// and which view, and leaves just that pointer empty.
TEST_F(SkinTest, AViewStructBindFailsNamingTheLayoutAndTheView) {
  struct Case {
    const char* layout;
    const char* says;
  };
  const Case cases[] = {
      {R"(<View><Label name="message"/><Button name="ok"/></View>)",
       R"(skin/xml/alert_ok.xml: no view named "close")"},
      {R"(<View><Label name="message"/><Button name="ok"/><Label name="close"/></View>)",
       R"(skin/xml/alert_ok.xml: "close" is a Label, not a Button)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    gui::ViewPtr root = gui::CXMLLoad().LoadViewFromText(c.layout);
    ASSERT_TRUE(root);
    skin::AlertOkLayout views;
    ::testing::internal::CaptureStderr();
    const bool bound = views.Bind(root.get());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bound);
    EXPECT_EQ(views.close, nullptr);
    EXPECT_NE(views.message, nullptr);
    EXPECT_NE(views.ok, nullptr);
#ifndef NDEBUG
    EXPECT_EQ(said, std::string(c.says) + "\n");
#endif
  }
}

// Each category frame holds its grid of cells "0", "1", ... and, in its page area, one list
// entry "nav<n>" per cell with the cell's label, in cell order.
TEST_F(SkinTest, CategoryFramesHoldTheirCellsAndTheirLists) {
  const std::vector<Layout> layouts = AllLayouts();
  const Layout* main = FindLayout(layouts, "skin/xml/main.xml");
  ASSERT_NE(main, nullptr);
  gui::CView* root = Load(*main);
  ASSERT_NE(root, nullptr);
  const std::vector<std::pair<const wchar_t*, int>> frames = {{L"hot-transform-frame", 14},
                                                              {L"pdf-transform-frame", 5},
                                                              {L"office-transform-frame", 4},
                                                              {L"image-transform-frame", 3},
                                                              {L"pdf-tool-frame", 4}};
  for (const auto& [name, cells] : frames) {
    SCOPED_TRACE(Narrow(name));
    gui::CView* frame = root->FindViewByName(name);
    ASSERT_NE(frame, nullptr);
    gui::CView* grid = frame->FindViewByName(L"frame1");
    gui::CView* page = frame->FindViewByName(L"frame2");
    ASSERT_TRUE(grid != nullptr && page != nullptr);
    gui::CView* bar = page->FindViewByName(L"navTabBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(frame->FindViewByName(L"container"), nullptr);
    EXPECT_TRUE(grid->IsVisible());
    EXPECT_FALSE(page->IsVisible());
    ASSERT_EQ(grid->GetChildCount(), cells);
    ASSERT_EQ(bar->GetChildCount(), cells);
    for (int i = 0; i < cells; ++i) {
      const gui::ViewPtr cell = grid->GetChildAt(i);
      auto* entry = dynamic_cast<gui::CTabItem*>(bar->GetChildAt(i).get());
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(cell->GetName(), std::to_wstring(i));
      EXPECT_EQ(entry->GetName(), L"nav" + std::to_wstring(i));
      const gui::CLabel* label = nullptr;
      for (int c = 0; c < cell->GetChildCount(); ++c) {
        if (auto* l = dynamic_cast<gui::CLabel*>(cell->GetChildAt(c).get())) label = l;
      }
      ASSERT_NE(label, nullptr);
      EXPECT_FALSE(label->GetText().empty());
      EXPECT_EQ(entry->GetLabel()->GetText(), label->GetText());
    }
  }
}

TEST(SkinImagesTest, SharedImagesHaveTheirSizesAndDistinctCells) {
  const std::vector<fs::path> files = TableFiles("skin_images");
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    for (const auto& row : ReadTable(file)) {
      SCOPED_TRACE(file.filename().string() + ": " + row[0]);
      ASSERT_TRUE(row.size() == 5u || (row.size() == 6u && row[5] == "label"))
          << "want: path cell-width cell-height columns rows [label]";
      const int cw = std::atoi(row[1].c_str());
      const int ch = std::atoi(row[2].c_str());
      const int cols = std::atoi(row[3].c_str());
      const int rows = std::atoi(row[4].c_str());
      SurfacePtr png = LoadPng(testenv::BinDir() / row[0]);
      ASSERT_TRUE(png) << "missing or not a PNG";
      EXPECT_EQ(cairo_image_surface_get_width(png.get()), cw * cols);
      EXPECT_EQ(cairo_image_surface_get_height(png.get()), ch * rows);
      if (cairo_image_surface_get_width(png.get()) != cw * cols ||
          cairo_image_surface_get_height(png.get()) != ch * rows)
        continue;
      for (int a = 0; a < cols * rows; ++a) {
        for (int b = a + 1; b < cols * rows; ++b) {
          EXPECT_FALSE(CellsEqual(png.get(), cw, ch, a % cols, a / cols, b % cols, b / cols))
              << "cells " << a << " and " << b << " look the same";
        }
      }
    }
  }
}

// A picture whose label is part of it shows that label in every state: each cell holds
// glyph pixels that stand out from the cell's own fill. Buttons whose label the button draws
// carry no "label" mark.
int GlyphPixels(cairo_surface_t* s, int cw, int ch, int col, int row) {
  std::map<std::uint32_t, int> counts;
  const int inset = 4;  // past the rounded corners and the border
  for (int y = inset; y < ch - inset; ++y)
    for (int x = inset; x < cw - inset; ++x) ++counts[PixelAt(s, col * cw + x, row * ch + y)];
  if (counts.empty()) return 0;
  const std::uint32_t fill =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  int glyph = 0;
  for (const auto& [pixel, n] : counts)
    if (!Near(pixel, fill, 96)) glyph += n;
  return glyph;
}

TEST(SkinImagesTest, LabelledPicturesShowTheirLabelInEveryCell) {
  int labelled = 0;
  for (const fs::path& file : TableFiles("skin_images")) {
    for (const auto& row : ReadTable(file)) {
      if (row.size() != 6u) continue;
      SCOPED_TRACE(file.filename().string() + ": " + row[0]);
      ++labelled;
      const int cw = std::atoi(row[1].c_str());
      const int ch = std::atoi(row[2].c_str());
      SurfacePtr png = LoadPng(testenv::BinDir() / row[0]);
      ASSERT_TRUE(png);
      for (int r = 0; r < std::atoi(row[4].c_str()); ++r)
        for (int c = 0; c < std::atoi(row[3].c_str()); ++c)
          EXPECT_GE(GlyphPixels(png.get(), cw, ch, c, r), 40)
              << "cell " << c << "," << r << " has no label";
    }
  }
  EXPECT_GE(labelled, 6);
}

TEST(SkinImagesTest, ProgramIconsAreSquareAndTheDesktopEntryResolves) {
  const fs::path bin = testenv::BinDir();
  const fs::path share = bin.parent_path() / "share";
  for (const std::string& folder : {"skin/icon", "AccountSkin/icon"}) {
    ASSERT_TRUE(fs::is_directory(bin / folder)) << folder;
    for (const auto& entry : fs::directory_iterator(bin / folder)) {
      SurfacePtr png = LoadPng(entry.path());
      ASSERT_TRUE(png) << entry.path();
      EXPECT_EQ(cairo_image_surface_get_width(png.get()), cairo_image_surface_get_height(png.get()))
          << entry.path();
    }
  }
  const fs::path desktop = share / "applications/kelmoria.desktop";
  ASSERT_TRUE(fs::is_regular_file(desktop));
  const std::string command = "desktop-file-validate '" + desktop.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;

  std::string icon;
  std::ifstream in(desktop);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Icon=", 0) == 0) icon = line.substr(5);
  ASSERT_FALSE(icon.empty());
  EXPECT_TRUE(fs::is_regular_file(share / "icons/hicolor/scalable/apps" / (icon + ".svg")));
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string dir = std::to_string(size) + "x" + std::to_string(size);
    SurfacePtr png = LoadPng(share / "icons/hicolor" / dir / "apps" / (icon + ".png"));
    ASSERT_TRUE(png) << dir;
    EXPECT_EQ(cairo_image_surface_get_width(png.get()), size);
    EXPECT_EQ(cairo_image_surface_get_height(png.get()), size);
  }
}

// Counts the pixels of a window rectangle that stand out from `background`.
int InkPixels(cairo_surface_t* s, gui::Rect r, std::uint32_t background) {
  int ink = 0;
  for (int y = std::max(0, r.y); y < std::min(cairo_image_surface_get_height(s), r.y + r.height);
       ++y)
    for (int x = std::max(0, r.x); x < std::min(cairo_image_surface_get_width(s), r.x + r.width);
         ++x)
      if (!Near(PixelAt(s, x, y), background, 60)) ++ink;
  return ink;
}

gui::Rect WindowRect(const gui::CView* view) {
  const gui::Point origin = view->LocalToWindow(0, 0);
  return {origin.x, origin.y, view->GetFrame().width, view->GetFrame().height};
}

TEST_F(SkinTest, MainWindowRendersWithTheBrandCaptionAndLabelledTabs) {
  const std::vector<Layout> layouts = AllLayouts();
  const Layout* main = FindLayout(layouts, "skin/xml/main.xml");
  ASSERT_NE(main, nullptr);
  gui::CView* root = Load(*main);
  ASSERT_NE(root, nullptr);
  gui::CWindow* window = windows_.back().get();
  ASSERT_TRUE(PumpUntil([&] { return !windows_.back()->GetRootView()->IsDirty(); }));
  const fs::path png = testenv::BinDir().parent_path() / "tests/screens/main.png";
  fs::create_directories(png.parent_path());
  ASSERT_TRUE(os::headless::SaveWindowPng(window->GetHWND(), png.string()));
  SCOPED_TRACE("screenshot: " + png.string());
  SurfacePtr shot = LoadPng(png);
  ASSERT_TRUE(shot);
  ASSERT_EQ(cairo_image_surface_get_width(shot.get()), 1045);
  ASSERT_EQ(cairo_image_surface_get_height(shot.get()), 620);

  // The caption is brand blue where nothing is drawn on it.
  for (const auto& [x, y] :
       std::vector<std::pair<int, int>>{{8, 8}, {10, 66}, {740, 10}, {1040, 66}})
    EXPECT_TRUE(Near(PixelAt(shot.get(), x, y), kBrand)) << x << "," << y;
  // The body is the window colour below the caption.
  EXPECT_TRUE(Near(PixelAt(shot.get(), 4, 100), 0xFFF4F6FAu));

  // Every shown caption tab has text on its label's line.
  for (const wchar_t* name : {L"main-hottab", L"main-pdftab", L"main-officetab", L"main-imagetab",
                              L"main-pdftooltab", L"usercenter"}) {
    auto* tab = dynamic_cast<gui::CButtonText*>(root->FindViewByName(name));
    ASSERT_NE(tab, nullptr) << Narrow(name);
    gui::Rect line = WindowRect(tab->GetLabel());
    line.y += line.height / 2 - 8;
    line.height = 16;
    EXPECT_GT(InkPixels(shot.get(), line, kBrand), 40) << Narrow(name);
  }
  // The first category cell shows its label in the body.
  gui::CView* hot = root->FindViewByName(L"hot-transform-frame");
  gui::CView* cell = hot->FindViewByName(L"0");
  ASSERT_NE(cell, nullptr);
  EXPECT_GT(InkPixels(shot.get(), WindowRect(cell), 0xFFFFFFFFu), 40);
  // The sign-in dimming takes the clicks meant for the window below it.
  EXPECT_TRUE(root->FindViewByName(L"login_bk")->IsMouseEnabled());

  // An opened conversion: the category's list at the left with its first entry selected.
  hot->FindViewByName(L"frame1")->SetVisible(false);
  hot->FindViewByName(L"frame2")->SetVisible(true);
  hot->FindViewByName(L"navTabBar")->SetChildSelected(0, true);
  root->RequestLayout();
  root->Invalidate();
  ASSERT_TRUE(PumpUntil([&] { return !windows_.back()->GetRootView()->IsDirty(); }));
  const fs::path page_png = png.parent_path() / "main_page.png";
  ASSERT_TRUE(os::headless::SaveWindowPng(window->GetHWND(), page_png.string()));
  SurfacePtr page = LoadPng(page_png);
  ASSERT_TRUE(page);
  for (const wchar_t* name : {L"nav0", L"nav13"}) {
    auto* entry = dynamic_cast<gui::CButtonText*>(hot->FindViewByName(name));
    ASSERT_NE(entry, nullptr);
    EXPECT_GT(InkPixels(page.get(), WindowRect(entry->GetLabel()), 0xFFFFFFFFu), 40)
        << Narrow(name) << " in " << page_png;
  }
}

TEST_F(SkinTest, AlertsDimTheirOwnerAndShowTheirButtons) {
  const std::vector<Layout> layouts = AllLayouts();
  for (const char* file :
       {"skin/xml/alert.xml", "skin/xml/alert_ok.xml", "skin/xml/alert_completed.xml"}) {
    SCOPED_TRACE(file);
    const Layout* layout = FindLayout(layouts, file);
    ASSERT_NE(layout, nullptr);
    gui::CView* root = Load(*layout);
    ASSERT_NE(root, nullptr);
    auto* message = dynamic_cast<gui::CLabel*>(root->FindViewByName(L"message"));
    ASSERT_NE(message, nullptr);
    message->SetText(L"请先选择要转换的文档!", true);
    ASSERT_TRUE(PumpUntil([&] { return !windows_.back()->GetRootView()->IsDirty(); }));
    const fs::path png = testenv::BinDir().parent_path() / "tests/screens" /
                         (fs::path(file).stem().string() + ".png");
    ASSERT_TRUE(os::headless::SaveWindowPng(windows_.back()->GetHWND(), png.string()));
    SCOPED_TRACE("screenshot: " + png.string());
    SurfacePtr shot = LoadPng(png);
    ASSERT_TRUE(shot);
    EXPECT_GT(InkPixels(shot.get(), WindowRect(message), 0xFFFFFFFFu), 40);
    // Outside the box the popup is black at 40% opacity: the owner shows at 60% of its light.
    const std::uint32_t dim = PixelAt(shot.get(), 10, 10);
    EXPECT_NEAR(static_cast<int>(dim >> 24), 0x66, 8);
    EXPECT_EQ(dim & 0xFFFFFFu, 0u);
    for (const wchar_t* name : {L"ok", L"cancel"}) {
      auto* button = dynamic_cast<gui::CButtonText*>(root->FindViewByName(name));
      if (button == nullptr) continue;
      EXPECT_GT(InkPixels(shot.get(), WindowRect(button), 0xFFFFFFFFu), 100) << Narrow(name);
    }
  }
}

// Every text of the main window and the alerts has a glyph in the face the render maps its
// font name to.
TEST(SkinTextTest, EveryTextHasItsGlyphs) {
  const std::vector<Layout> layouts = AllLayouts();
  int texts = 0;
  for (const char* file :
       {"skin/xml/main.xml", "skin/xml/alert.xml", "skin/xml/alert_ok.xml",
        "skin/xml/alert_completed.xml", "skin/xml/progress.xml", "skin/xml/pdf_decrypt.xml"}) {
    const Layout* layout = FindLayout(layouts, file);
    ASSERT_NE(layout, nullptr) << file;
    std::vector<xmlNode*> pending = {layout->root()};
    while (!pending.empty()) {
      xmlNode* node = pending.back();
      pending.pop_back();
      for (xmlNode* c : Children(node)) pending.push_back(c);
      for (const char* attribute : {"text", "tooltip", "placeholder"}) {
        const std::optional<std::string> text = Attr(node, attribute);
        if (!text || text->empty()) continue;
        kelm_render::Font font;
        font.SetName(Wide(Attr(node, "font-name").value_or("微软雅黑")));
        font.SetSize(14);
        PangoLayout* pango = font.LayoutFor(Wide(*text));
        ASSERT_NE(pango, nullptr);
        EXPECT_EQ(pango_layout_get_unknown_glyphs_count(pango), 0) << file << ": " << *text;
        ++texts;
      }
    }
  }
  EXPECT_GT(texts, 30);
  // The mask of password fields is drawn in the skin's face too.
  kelm_render::Font font;
  font.SetName(L"微软雅黑");
  font.SetSize(14);
  PangoLayout* mask = font.LayoutFor(std::wstring(3, gui::CEdit::kPasswordChar));
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(pango_layout_get_unknown_glyphs_count(mask), 0);
}

// One action reads the same wherever the skin names it: of each set of names for one action,
// the layouts use one.
TEST(SkinTextTest, EachActionHasOneName) {
  const std::vector<std::vector<std::string>> same_action = {{"打开目录", "打开文件夹"}};
  std::vector<std::set<std::string>> used(same_action.size());
  for (const Layout& layout : AllLayouts()) {
    std::vector<xmlNode*> pending = {layout.root()};
    while (!pending.empty()) {
      xmlNode* node = pending.back();
      pending.pop_back();
      for (xmlNode* c : Children(node)) pending.push_back(c);
      for (const char* attribute : {"text", "tooltip"}) {
        const std::optional<std::string> text = Attr(node, attribute);
        for (size_t i = 0; text && i < same_action.size(); ++i) {
          const auto& names = same_action[i];
          if (std::find(names.begin(), names.end(), *text) != names.end()) used[i].insert(*text);
        }
      }
    }
  }
  for (size_t i = 0; i < used.size(); ++i) {
    EXPECT_LE(used[i].size(), 1u) << "one action, several names, e.g. " << same_action[i][0];
  }
}

// A file in the working folder never stands in for the skin's own.
TEST_F(SkinTest, WorkingFolderFilesDoNotReplaceTheSkin) {
  const fs::path work = testenv::MakeDir("work");
  testenv::WriteFile(work / "alert.xml", R"(<Window><Label name="planted"/></Window>)");
  cairo_surface_t* planted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 7, 7);
  ASSERT_EQ(cairo_surface_write_to_png(planted, (work / "logo.png").c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(planted);
  const fs::path before = fs::current_path();
  fs::current_path(work);

  EXPECT_EQ(gui::ResolveSkinXmlPath(L"alert.xml"), GetExeFolder() + L"skin/xml/alert.xml");
  EXPECT_EQ(gui::ResolveSkinPath(L"logo.png"), GetExeFolder() + L"skin/logo.png");
  // A full path is used as written.
  EXPECT_EQ(gui::ResolveSkinXmlPath(Wide(work / "alert.xml")), Wide(work / "alert.xml"));
  // No image folder: the skin beside the program; with one: that folder, never this one.
  gui::SetImageFolder(L"");
  EXPECT_EQ(gui::ResolveImageFile(L"logo.png"), GetExeFolder() + L"skin/logo.png");
  gui::SetImageFolder(Wide(testenv::BinDir() / "skin"));
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadXml(R"(<ImageView image="logo.png"/>)"));
  XmlElement element;
  ASSERT_TRUE(doc.GetRoot(element));
  GUIImagePtr image = gui::ParseImageAttribute(element, L"image", 1, 1);
  ASSERT_TRUE(image);
  GUISize size{};
  image->GetSize(&size);
  EXPECT_EQ(size.cx, 40);
  EXPECT_EQ(size.cy, 40);

  fs::current_path(before);
}

// Each drawing has a render step of its own, so touching one re-renders only its PNG.
TEST(SkinBuildTest, EachDrawingFeedsOnlyItsOwnPng) {
  const fs::path build = testenv::BinDir().parent_path();
  if (!fs::is_regular_file(build / "build.ninja")) GTEST_SKIP() << "not a Ninja build";
  const fs::path svg = testenv::SourceDir() / "resources/skin-src/caption/close.svg";
  const std::string command = "ninja -C '" + build.string() + "' -t query '" + svg.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string answer;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) answer += buffer;
  ASSERT_EQ(pclose(pipe), 0) << answer;
  // "outputs:" lists what depends on the drawing: exactly its PNG.
  const size_t outputs = answer.find("outputs:");
  ASSERT_NE(outputs, std::string::npos) << answer;
  std::stringstream lines(answer.substr(outputs + 8));
  std::vector<std::string> dependents;
  for (std::string line; std::getline(lines, line);) {
    line.erase(0, line.find_first_not_of(" \t"));
    if (!line.empty()) dependents.push_back(line);
  }
  // Ninja may name the one file both relative to the build folder and in full.
  ASSERT_FALSE(dependents.empty()) << answer;
  const std::string png = "bin/skin/caption/close.png";
  for (const std::string& dependent : dependents) {
    EXPECT_TRUE(dependent == png || dependent == (build / png).string()) << answer;
  }
}

}  // namespace
