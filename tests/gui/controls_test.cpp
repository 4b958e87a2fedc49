// Labels, links, images, buttons, check boxes, tab items and progress bars: what they draw for
// each state, how clicks change them, and how the layout loader builds them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/button.h"
#include "gui/gui_app.h"
#include "gui/image_view.h"
#include "gui/label.h"
#include "gui/progress.h"
#include "gui/timer_service.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/window_backend.h"
#include "tests/gui/recording_render.h"
#include "tests/gui/view_test_util.h"

namespace gui {
namespace {

using guitest::MakeRoot;
using guitest::MakeView;
using guitest::RecordingRender;

// An image whose selected cell and frame steps are recorded.
class FakeImage : public IGUIImage {
 public:
  bool Load(std::wstring_view) override { return true; }
  bool IsLoaded() const override { return true; }
  void SetRows(int r) override { rows = r; }
  void SetColumns(int c) override { columns = c; }
  void NextFrame() override { ++frames; }
  // Keeps only the latest choice, so a test reads it after each paint.
  void SelectCell(int c, int r) override {
    column = c;
    row = r;
  }
  int GetFrameCount() const override { return 1; }
  int GetCurrentFrame() const override { return 0; }
  void SetMode(int) override {}
  void GetSize(GUISize* size) const override { *size = {20, 10}; }
  // The cell starts at -1, which no test expects, so a control that never selects a cell cannot
  // pass by accident.
  int rows = 1, columns = 1, frames = 0, column = -1, row = -1;
};

// Stands in for the system timers. Nothing fires by itself: a test reads the latest id from last
// and calls the timer procedure by hand. Ids count up from 1.
class FakeTimers : public utils::ITimerSystem {
 public:
  utils::SystemTimerId SetTimer(UINT interval_ms) override {
    interval = interval_ms;
    return ++last;
  }
  void KillTimer(utils::SystemTimerId) override {}
  utils::SystemTimerId last = 0;
  UINT interval = 0;
};

// The recording render measures 10 per character and 14 per line, so "abcd" is 40 wide. In a label
// of 100 that gives x = (100 - 40) / 2 = 30 when centred and 100 - 40 = 60 when right-aligned.
TEST(LabelTest, AlignmentPlacesTheLine) {
  struct Case {
    int align;
    int x;
  } cases[] = {{CLabel::kAlignLeft, 0}, {CLabel::kAlignCenter, 30}, {CLabel::kAlignRight, 60}};
  for (const Case& c : cases) {
    auto root = MakeRoot(200, 100);
    auto label = MakeView<CLabel>(L"l", 0, 0, 100, 20);
    root->AddChild(label);
    root->SetSize(200, 100);
    label->SetText(L"abcd");
    label->SetAlignment(c.align);
    RecordingRender render;
    label->PaintContent(&render);
    ASSERT_EQ(render.texts.size(), 1u);
    EXPECT_EQ(render.texts[0].rect.x, c.x) << c.align;
    EXPECT_EQ(render.texts[0].rect.y, 3);  // (20 - 14) / 2
  }
}

TEST(LabelTest, ZeroWidthGrowsToItsTextAtTheFirstPaint) {
  auto root = MakeRoot(300, 100);
  auto label = MakeView<CLabel>(L"l", 0, 0, 0, 0);
  label->SetAutoSize(true, true);
  label->SetText(L"hello");
  root->AddChild(label);
  RecordingRender render;
  label->Paint(&render);
  // Five characters of 10 make 50, and the label takes one more than its text. The growth happens
  // inside Paint; no layout pass is started by the test.
  EXPECT_EQ(label->GetFrame().width, 51);
  EXPECT_EQ(label->GetFrame().height, 14);
}

TEST(LabelTest, EllipsisCutsToTheLongestFittingPrefixAtTheLeftEdge) {
  auto root = MakeRoot(300, 100);
  auto label = MakeView<CLabel>(L"l", 5, 0, 100, 20);
  root->AddChild(label);
  root->SetSize(300, 100);
  label->SetText(L"abcdefghijklmnopqrst");  // 200 wide
  label->SetEllipsis(true);
  label->SetAlignment(CLabel::kAlignRight);
  RecordingRender render;
  label->PaintContent(&render);
  ASSERT_EQ(render.texts.size(), 1u);
  // The label holds ten characters of 10. The three dots take 30, which leaves room for seven
  // letters. The cut line starts at the label's left edge, 5, although the alignment is right.
  EXPECT_EQ(render.texts[0].text, L"abcdefg...");
  EXPECT_EQ(render.texts[0].rect.x, 5);
}

TEST(LabelTest, MultiLineShowsWhatFitsAndCarriesTheRestOnTheLastLine) {
  auto root = MakeRoot(300, 300);
  auto label = MakeView<CLabel>(L"l", 0, 0, 50, 12);
  root->AddChild(label);
  root->SetSize(300, 300);
  label->SetMultiLine(true);
  label->SetText(std::wstring(15, L'x'));  // three lines of five
  RecordingRender none;
  label->PaintContent(&none);
  // A line needs a height of 14 and the label has 12, so not even the first line is drawn.
  EXPECT_TRUE(none.texts.empty());

  label->GetLayout().height = 33;  // room for two lines with spacing 5
  // Changing the layout height does not resize the frame by itself; the root must lay out again
  // before the label paints with the new room.
  root->SetSize(300, 300);
  label->SetText(L"aaaaabbbbbcccccdddddeeeee");
  RecordingRender two;
  label->PaintContent(&two);
  ASSERT_EQ(two.texts.size(), 2u);
  EXPECT_EQ(two.texts[0].text, L"aaaaa");
  // Two lines need 14 + 5 + 14 = 33, exactly the height. The last visible line stands for all the
  // remaining text, so it is cut to two letters and three dots, again 50 wide.
  EXPECT_EQ(two.texts[1].text, L"bb...");
  EXPECT_EQ(two.texts[1].rect.y - two.texts[0].rect.y, 19);

  label->SetText(L"short");
  RecordingRender one;
  label->PaintContent(&one);
  ASSERT_EQ(one.texts.size(), 1u);
}

// A view is of its own class and of every base's; GetClassName names only its own.
TEST(ViewClassTest, IsClassFollowsTheWholeChainOfBases) {
  struct Case {
    std::shared_ptr<CView> view;
    std::vector<const wchar_t*> chain;  // its own name first
  };
  const Case cases[] = {
      {std::make_shared<CTabItem>(), {L"TabItem", L"CheckBox", L"ButtonText", L"Button", L"View"}},
      {std::make_shared<CLinkLabel>(), {L"LinkLabel", L"Label", L"View"}},
      {std::make_shared<CAnimateImageView>(), {L"AnimateImageView", L"ImageView", L"View"}},
      {std::make_shared<CCaptionBar>(), {L"Caption", L"Frame", L"View"}},
  };
  for (const Case& c : cases) {
    // Names the row in failure messages, since the checks in the inner loop look alike for all
    // views.
    SCOPED_TRACE(os::WideToUtf8(c.chain.front()));
    EXPECT_STREQ(c.view->GetClassName(), c.chain.front());
    for (const wchar_t* name : c.chain) EXPECT_TRUE(c.view->IsClass(name));
    EXPECT_FALSE(c.view->IsClass(L"Window"));
    EXPECT_FALSE(c.view->IsClass(L""));
  }
}

// A link differs from a plain label in its defaults: it takes the mouse, is opaque blue, and is
// underlined only while hovered.
TEST(LabelTest, StateColoursAndLinkUnderline) {
  CLinkLabel link;
  EXPECT_TRUE(link.IsClass(L"Label"));
  EXPECT_TRUE(link.IsMouseEnabled());
  EXPECT_EQ(link.GetStateTextColor(), 0xFF0000FFu);
  link.SetHover(true);
  EXPECT_TRUE(link.GetFont()->IsUnderline());
  link.SetHover(false);
  EXPECT_FALSE(link.GetFont()->IsUnderline());

  CLabel label;
  label.SetTextColor(0xFF111111u);
  label.SetHoverTextColor(0xFF222222u);
  label.SetHover(true);
  EXPECT_EQ(label.GetStateTextColor(), 0xFF222222u);
  // Hover is still set at this point, so the result also shows that the disabled state wins over
  // it.
  label.SetEnabled(false);  // no disabled colour: back to the text colour
  EXPECT_EQ(label.GetStateTextColor(), 0xFF111111u);
}

// Keeps the reported indices in order, so one comparison at the end checks both the values and the
// number of calls.
class Listener : public CPathLink::IListener {
 public:
  void OnPathSegmentClicked(CPathLink*, int index) override { indices.push_back(index); }
  std::vector<int> indices;
};

TEST(PathLinkTest, ClickDropsTheFollowingSegments) {
  auto path = std::make_shared<CPathLink>();
  Listener listener;
  path->SetListener(&listener);
  // Holds its own references to the links, so those dropped from the path stay alive until the
  // test ends.
  std::vector<std::shared_ptr<CLinkLabel>> segments;
  for (const wchar_t* name : {L"A", L"B", L"C", L"D"}) {
    segments.push_back(MakeView<CLinkLabel>(name, 0, 0, 10, 10));
    segments.back()->SetEventHandler(path.get());
    path->AddChild(segments.back());
  }
  // Clicking B, index 1, keeps A and B and removes C and D. The handler is called directly,
  // without pointer events.
  path->OnClick(segments[1].get());
  EXPECT_EQ(path->GetChildCount(), 2);
  path->OnClick(path.get());  // not a segment: everything goes, index 0
  EXPECT_EQ(path->GetChildCount(), 0);
  EXPECT_EQ(listener.indices, (std::vector<int>{1, 0}));
}

TEST(ButtonTest, SpriteColumnFollowsTheState) {
  CButton button;
  // The raw pointer is kept to read back the selected cell; the image itself is held by the
  // button's image view, so it must not be deleted here.
  auto* image = new FakeImage;
  button.GetImageView()->SetImage(GUIImagePtr(image));
  RecordingRender render;
  struct Case {
    std::uint32_t state;
    int column;
  } cases[] = {
      {0, 0}, {kStateHover, 1}, {kStateHover | kStatePushed, 2}, {kStateHover | kStateDisabled, 3}};
  // The cases combine states to fix their rank: pushed wins over hover, and disabled wins over
  // hover. All three flags are set anew for each case because one button serves them all.
  for (const Case& c : cases) {
    button.SetHover((c.state & kStateHover) != 0);
    button.SetPushed((c.state & kStatePushed) != 0);
    button.SetEnabled((c.state & kStateDisabled) == 0);
    button.PaintContent(&render);
    EXPECT_EQ(image->column, c.column) << c.state;
    EXPECT_EQ(image->row, 0);
  }
  EXPECT_EQ(button.GetCursor(), kHandCursor);
}

// The label inside paints the text with its own state colours, so hover and enabled must reach it
// from the button.
TEST(ButtonTest, TextButtonPassesItsStatesToTheLabel) {
  CButtonText button;
  button.SetHover(true);
  EXPECT_TRUE(button.GetLabel()->IsHover());
  button.SetEnabled(false);
  EXPECT_FALSE(button.GetLabel()->IsEnabled());
  EXPECT_TRUE(button.IsClass(L"Button"));
}

// Drives controls through the root's pointer handlers, without a window. The click events are
// queued by the press and release and reach the recording handler only when the queue is drained.
class ControlClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeRoot(400, 300);
    root_->SetEventHandler(&handler_);
  }
  // Press and release at (x, y) of the root, then deliver the queued events.
  void Click(int x, int y) {
    root_->OnLButtonDown(x, y);
    root_->OnLButtonUp(x, y);
    UiEventQueue::Drain();
  }
  std::shared_ptr<guitest::TestRoot> root_;
  guitest::RecordingHandler handler_;
};

TEST_F(ControlClickTest, CheckBoxFlipsAndTabItemOnlySelects) {
  auto check = MakeView<CCheckBox>(L"check", 0, 0, 100, 20);
  auto tab = MakeView<CTabItem>(L"tab", 0, 50, 100, 20);
  auto page = MakeView<CView>(L"page", 0, 100, 100, 100);
  // The page starts hidden, so finding it visible later proves that selecting the tab showed it
  // through its relation name.
  page->SetVisible(false);
  tab->SetRelationName(L"page");
  root_->AddChildren({check, tab, page});
  root_->SetSize(400, 300);

  Click(10, 10);
  EXPECT_TRUE(check->IsSelected());
  Click(10, 10);
  EXPECT_FALSE(check->IsSelected());
  Click(10, 60);
  Click(10, 60);
  EXPECT_TRUE(tab->IsSelected());
  EXPECT_TRUE(page->IsVisible());
  // Two clicks on each control give four events: the second click on the tab changes nothing but
  // is still reported.
  ASSERT_EQ(handler_.events.size(), 4u);
  EXPECT_EQ(handler_.events[0].view, check.get());
  EXPECT_EQ(handler_.events[3].view, tab.get());

  // The related view is remembered: renaming the page does not lose it.
  page->SetName(L"renamed");
  // Deselecting the tab hides its page, the reverse of what the click did.
  tab->SetSelected(false);
  EXPECT_FALSE(page->IsVisible());
}

TEST_F(ControlClickTest, CheckBoxPaintsTheSelectedRow) {
  auto check = MakeView<CCheckBox>(L"check", 0, 0, 100, 20);
  auto* image = new FakeImage;
  check->GetImageView()->SetImage(GUIImagePtr(image));
  root_->AddChild(check);
  root_->SetSize(400, 300);
  Click(10, 10);
  RecordingRender render;
  check->PaintContent(&render);
  // Row 1 of the sprite is the selected state, row 0 the plain one; the column still follows
  // hover, push and disabled as for a button.
  EXPECT_EQ(image->row, 1);
  EXPECT_EQ(image->column, 1);  // the pointer still rests on it
}

// The end is the bar's left edge plus its share of the width: 10 + 200 * 50 / 100 = 110. Values
// beyond the maximum stop at 210, negative ones at 10, and a maximum of 0 counts as empty.
TEST(ProgressTest, FilledPartFollowsTheValue) {
  auto root = MakeRoot(400, 100);
  auto bar = MakeView<CProgress>(L"bar", 10, 0, 200, 20);
  root->AddChild(bar);
  root->SetSize(400, 100);
  struct Case {
    int max, value, end;
  } cases[] = {{100, 50, 110}, {0, 50, 10}, {100, 150, 210}, {100, 100, 210}, {100, -5, 10}};
  for (const Case& c : cases) {
    bar->SetMaxValue(c.max);
    bar->SetValue(c.value);
    EXPECT_EQ(bar->FilledEnd(), c.end) << c.max << " " << c.value;
  }
  RecordingRender none;
  bar->PaintContent(&none);
  // Without a progress image the bar draws no image at all, whatever its value.
  EXPECT_TRUE(none.images.empty());
  bar->SetProgressImage(GUIImagePtr(new FakeImage));
  // Relies on the maximum of 100 left by the last case above.
  bar->SetValue(50);
  RecordingRender render;
  bar->PaintContent(&render);
  // The image is drawn at the full width of 200 and the unfilled part, from 110 to 210, is
  // excluded from drawing. The picture is therefore cut off at the value, not squeezed into it.
  ASSERT_EQ(render.excluded.size(), 1u);
  EXPECT_EQ(render.excluded[0].x, 110);
  EXPECT_EQ(render.excluded[0].width, 100);
  ASSERT_EQ(render.images.size(), 1u);
  EXPECT_EQ(render.images[0].rect.width, 200);
}

TEST(AnimateImageTest, FramesCycleOnTheTimer) {
  FakeTimers timers;
  // The timer system is global, so the fake is installed before the view exists and taken out
  // after the inner scope has destroyed it. The view can then still reach the fake while it goes
  // away.
  utils::SetTimerSystem(&timers);
  {
    CAnimateImageView view;
    std::vector<GUIImagePtr> frames;
    for (int i = 0; i < 3; ++i) frames.emplace_back(new FakeImage);
    view.SetFrames(std::move(frames));
    // Setting the frames is enough to start the animation, with an interval of 100 when no delay
    // was given.
    ASSERT_TRUE(view.IsAnimating());
    EXPECT_EQ(timers.interval, 100u);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
      // Plays the part of the system by firing the latest timer. With three frames the index runs
      // from 0 to 1 and 2, then wraps to 0.
      utils::TimerProc(0, utils::kTimerMessage, timers.last, 0);
      seen.push_back(view.GetFrameIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    view.OnTimer(2);  // other ids are ignored
    EXPECT_EQ(view.GetFrameIndex(), 1);
  }
  utils::SetTimerSystem(nullptr);
}

// Loads a tree from text and checks that attributes land on the right object, that a template
// yields to the element's own values, and that an unknown element does not stop the loading.
TEST(ControlLayoutTest, LoaderBuildsControlsWithTheirAttributes) {
  CXMLLoad loader;
  ViewPtr tree = loader.LoadViewFromText(
      "<Frame>"
      "<AttributeTemplate><btn width=\"20\" text=\"tpl\"/></AttributeTemplate>"
      "<ButtonText name=\"ok\" attributeT=\"btn\" width=\"30\" text=\"确定\" "
      "text-color=\"#FF112233\"/>"
      "<CheckBox name=\"agree\" check=\"true\"><LabelAttr text=\"同意\" width=\"0\"/></CheckBox>"
      "<TabItem name=\"t1\" relation-name=\"p1\"/>"
      "<Label name=\"title\" text=\"Hi\" text-align=\"Center\" width=\"0\"/>"
      "<LinkLabel name=\"link\"/><Progress name=\"bar\"/><Line name=\"line\"/>"
      "<AnimateImageView name=\"anim\" delay=\"40\"/><Caption name=\"cap\"/>"
      "<Buton name=\"typo\"><Label name=\"lost\"/></Buton>"
      "</Frame>");
  ASSERT_TRUE(tree);
  auto* ok = dynamic_cast<CButtonText*>(tree->FindViewByName(L"ok"));
  ASSERT_NE(ok, nullptr);
  // The template says 20 and the element says 30; the element's own value wins, as its text does
  // over "tpl".
  EXPECT_EQ(ok->GetLayout().width, 30);
  EXPECT_EQ(ok->GetLabel()->GetText(), L"确定");
  // Text attributes of a button are passed on to the label inside it.
  EXPECT_EQ(ok->GetLabel()->GetTextColor(), 0xFF112233u);
  auto* agree = dynamic_cast<CCheckBox*>(tree->FindViewByName(L"agree"));
  ASSERT_NE(agree, nullptr);
  EXPECT_TRUE(agree->IsSelected());
  EXPECT_EQ(agree->GetLabel()->GetText(), L"同意");
  auto* tab = dynamic_cast<CTabItem*>(tree->FindViewByName(L"t1"));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->GetRelationName(), L"p1");
  // Not being a toggle is what makes a click on a tab select it again and never deselect it.
  EXPECT_FALSE(tab->IsToggle());
  auto* title = dynamic_cast<CLabel*>(tree->FindViewByName(L"title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetAlignment(), CLabel::kAlignCenter);
  EXPECT_NE(dynamic_cast<CLinkLabel*>(tree->FindViewByName(L"link")), nullptr);
  EXPECT_NE(dynamic_cast<CProgress*>(tree->FindViewByName(L"bar")), nullptr);
  // No height is given in the text, so this is the line's own default.
  EXPECT_EQ(tree->FindViewByName(L"line")->GetLayout().height, 1);
  auto* anim = dynamic_cast<CAnimateImageView*>(tree->FindViewByName(L"anim"));
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->GetDelay(), 40);
  EXPECT_TRUE(tree->FindViewByName(L"cap")->IsMouseEnabled());
  // The misspelt element is dropped together with its children, while its siblings above were
  // still built.
  EXPECT_EQ(tree->FindViewByName(L"lost"), nullptr);
}

// The same controls in a window, clicked with the pointer: a button, a check box and two tab
// items of a group, one page each.
TEST(ControlWindowTest, PointerClicksButtonsCheckBoxesAndTabs) {
  os::SetHeadlessScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
  auto app = std::make_unique<GuiApp>(nullptr, L"test");
  app->SetResourceFolder(L"/nonexistent/skin", L"KelmControlWindow");
  // Parks the pointer far outside the screen, so the window does not open under it and start with
  // a hovered control.
  os::headless::MoveTo(-1000, -1000);
  auto window = std::make_shared<CWindow>();
  ASSERT_NE(window->Create(0, 100, 100, 400, 300, L"controls", os::WS_POPUP | os::WS_VISIBLE), 0u);
  CXMLLoad loader;
  // The tabs start in a matching state: the first is checked with its page visible, the second
  // page is hidden. The click on the second tab must then swap both.
  ASSERT_TRUE(loader.LoadWindowFromText(window.get(), R"(<Window>
    <ButtonText name="ok" width="80" height="30" text="确定"/>
    <CheckBox name="agree" margin-top="40" width="80" height="30"/>
    <Group name="tabs" margin-top="80" width="200" height="30" child-layout="horizontal">
      <TabItem name="t1" width="100" height="30" relation-name="page1" check="true"/>
      <TabItem name="t2" width="100" height="30" relation-name="page2"/>
    </Group>
    <View name="page1" margin-top="120" width="100" height="100"/>
    <View name="page2" margin-top="120" width="100" height="100" visible="false"/>
  </Window>)"));
  // Belongs to the window, so it must not be used once the window is reset below.
  CRootView* root = window->GetRootView();
  guitest::RecordingHandler handler;
  root->SetEventHandler(&handler);
  // Takes coordinates relative to the window, which was created at (100, 100). The window messages
  // must be pumped first, because handling them is what fills the UI queue.
  auto click = [](int x, int y) {
    os::headless::Click(100 + x, 100 + y);
    os::headless::PumpMessages();
    PumpUiQueue();
  };
  click(10, 10);
  click(10, 50);
  // The tabs sit side by side in a group that spans y 80 to 110, so x 150 falls in the second one,
  // from 100 to 200.
  click(150, 90);
  ASSERT_EQ(handler.events.size(), 3u);
  EXPECT_EQ(handler.events[0].view->GetName(), L"ok");
  EXPECT_EQ(handler.events[1].view->GetName(), L"agree");
  EXPECT_EQ(handler.events[2].view->GetName(), L"t2");
  EXPECT_TRUE(root->FindViewByName(L"agree")->IsSelected());
  EXPECT_TRUE(root->FindViewByName(L"t2")->IsSelected());
  EXPECT_FALSE(root->FindViewByName(L"t1")->IsSelected());  // the group deselects its sibling
  EXPECT_TRUE(root->FindViewByName(L"page2")->IsVisible());
  EXPECT_FALSE(root->FindViewByName(L"page1")->IsVisible());
  // The window goes first, while the handler and the application still exist; the messages left by
  // its closing are pumped before the application ends.
  window.reset();
  os::headless::PumpMessages();
  app.reset();
}

}  // namespace
}  // namespace gui
