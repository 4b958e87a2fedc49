// Virtual lists: which rows get views, reuse of row views while scrolling, wheel and scroll-bar
// arithmetic (empty and tiny lists included), grids, header alignment, presses that survive a
// reload, and reordering by dragging a row inside a window.
#include "gui/list_body.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/drag_drop.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/window_backend.h"
#include "tests/gui/view_test_util.h"

namespace gui {
namespace {

// A row of `cells` labels that counts the rows made.
class CountedRow : public CItem {
 public:
  // `made` points to a counter in the source and goes up once per construction, so a row that is
  // reused does not count. The cells start 10 wide, which makes a width taken from a header easy
  // to tell apart.
  CountedRow(int cells, size_t* made) {
    GetLayout().align_h = LayoutParams::kAlignStretch;
    for (int i = 0; i < cells; ++i) {
      auto cell = std::make_shared<CLabel>();
      cell->GetLayout().width = 10;
      AddChild(cell);
    }
    ++*made;
  }
};

// Rows of a fixed count; counts the views it had to make.
class Source : public IListBodyDataSource, public IListBodyDelegate {
 public:
  explicit Source(int count) : count(count) {}
  int GetItemCount(CListBody*) override { return count; }
  // `built` notes each index asked for, while `made` grows just when TakeRow had to construct a
  // row. The gap between the two is the reuse.
  CItem* GetItemView(CListBody* body, int index) override {
    built.push_back(index);
    return body->TakeRow<CountedRow>(cells, &made);
  }
  void OnItemsMoved(std::vector<int> sources, int target) override {
    moves.push_back({sources, target});
    // Reloads from inside the move report, so the rows are replaced while the body is still
    // finishing the drag.
    if (reload_on_move != nullptr) reload_on_move->ReloadData();  // as the pages do
  }
  CListBody* reload_on_move = nullptr;
  int count;
  int cells = 0;
  size_t made = 0;
  std::vector<int> built;
  std::vector<std::pair<std::vector<int>, int>> moves;
};

// A bare body of the given size inside a test root.
struct BodyFixture {
  // The defaults show 300 / 30 = 10 whole rows. By the end of this constructor the first rows are
  // built, so tests can look at them without a reload.
  explicit BodyFixture(int count, int width = 200, int height = 300) : source(count) {
    root = guitest::MakeRoot(width, height);
    body = std::make_shared<CListBody>();
    body->SetItemHeight(30);
    body->SetDataSource(&source);
    body->SetDelegate(&source);
    root->AddChild(body);
    root->SetSize(width, height);
  }
  std::shared_ptr<guitest::TestRoot> root;
  std::shared_ptr<CListBody> body;
  Source source;
};

TEST(ListBodyTest, OnlyVisibleRowsGetViewsAtTheirPlaces) {
  BodyFixture f(100);
  EXPECT_EQ(f.body->GetContentHeight(), 3000);
  EXPECT_EQ(f.source.built.size(), 10u);
  // Forgets the first page, so that the indices below belong to the scrolled position.
  f.source.built.clear();
  f.body->SetScrollOrigin(0, 95);
  f.body->ReloadData();
  EXPECT_EQ(f.body->GetFirstVisibleRow(), 3);
  // Row 3 starts at 90 and is cut by 5 pixels at the top. The page ends at 95 + 300 = 395, inside
  // row 13, so rows 3 to 13 are needed: one more than a page that starts on a row boundary.
  EXPECT_EQ(f.body->GetVisibleRowCount(), 11);
  EXPECT_EQ(f.source.built.front(), 3);
  EXPECT_EQ(f.source.built.back(), 13);
  CItem* row = f.body->GetVisibleItems().front();
  EXPECT_EQ(row->GetFrame().y, 90);
  EXPECT_EQ(row->GetFrame().height, 30);
  // Frames are in content coordinates and do not change with scrolling; the position in the window
  // has the scroll offset taken off: 90 - 95 = -5.
  EXPECT_EQ(row->GetRectInWindow().y, -5);
}

TEST(ListBodyTest, ScrollingReusesRowViews) {
  BodyFixture f(100000);
  // Taken after the first page was built, so everything above it is what scrolling cost.
  const size_t made = f.source.made;
  for (int i = 0; i < 50; ++i) f.body->OnMouseWheel(-1);
  f.body->SetScrollOrigin(0, 0);
  f.body->OnMouseWheel(-100000);  // to the end
  EXPECT_EQ(f.body->GetScrollY(), 3000000 - 300);
  // One more row may show when the page does not start on a row boundary.
  EXPECT_LE(f.source.made, made + 1);
  // Rows that scrolled out must not stay behind as children, or the count would grow with the
  // distance scrolled.
  EXPECT_LE(f.body->GetChildCount(), 11);
}

TEST(ListBodyTest, WheelStepsAndClampsAtBothEnds) {
  BodyFixture f(100);
  // A negative wheel step scrolls down, one row of 30 pixels per step.
  f.body->OnMouseWheel(-1);
  EXPECT_EQ(f.body->GetScrollY(), 30);
  // Two steps up from 30 would reach -30; the origin stops at 0.
  f.body->OnMouseWheel(2);
  EXPECT_EQ(f.body->GetScrollY(), 0);
  f.body->OnMouseWheel(-1000);
  // The end is content less page: 3000 - 300 = 2700.
  EXPECT_EQ(f.body->GetScrollY(), 2700);
  f.body->OnMouseWheel(-1);
  EXPECT_EQ(f.body->GetScrollY(), 2700);
  EXPECT_EQ(f.body->GetVisibleItems().back()->GetIndex(), 99);
}

TEST(ListBodyTest, EmptyAndTinyListsScrollNowhere) {
  BodyFixture f(0);
  // The first gap lies between rows, the second between columns.
  f.body->SetGaps(5, 0);
  auto bar = std::make_shared<CScrollBarV>();
  bar->SetThumb(std::make_shared<CButton>());
  f.root->AddChild(bar);
  f.body->SetScrollBar(bar.get());
  bar->SetDelegate(f.body.get());
  f.root->SetSize(200, 300);
  // Rows * (30 + 5) less one gap, as no gap follows the last row. With no rows that leaves -5, and
  // this negative height must not turn into a scroll range or a visible bar.
  EXPECT_EQ(f.body->GetContentHeight(), -5);
  EXPECT_EQ(f.body->GetScrollY(), 0);
  EXPECT_TRUE(f.body->GetVisibleItems().empty());
  EXPECT_FALSE(bar->IsVisible());
  f.body->OnMouseWheel(-3);
  EXPECT_EQ(f.body->GetScrollY(), 0);
  // A thumb dragged on a bar without range moves no content.
  bar->OnMouseDrag(bar->GetThumb());
  EXPECT_EQ(bar->GetPosition(), 0);
  // The content is smaller than the page, so there is no range to map onto and a thumb position
  // gives 0.
  EXPECT_EQ(bar->PositionForThumbTop(50), 0);

  f.source.count = 1;
  f.body->ReloadData();
  // One row of 30 fits a page of 300, so there is a row to show but still nothing to scroll.
  EXPECT_EQ(f.body->GetVisibleItems().size(), 1u);
  EXPECT_FALSE(bar->IsVisible());
}

TEST(ListBodyTest, ScrollBarFollowsAndDrivesTheBody) {
  BodyFixture f(100);
  auto bar = std::make_shared<CScrollBarV>();
  bar->GetLayout().width = 10;
  bar->GetLayout().align_h = LayoutParams::kAlignFar;
  bar->GetLayout().align_v = LayoutParams::kAlignStretch;
  bar->SetThumb(std::make_shared<CButton>());
  f.root->AddChild(bar);
  // The two are linked both ways: the body passes its size and position to the bar, and the bar
  // reports thumb drags back through its delegate. Both links are needed for the two halves of
  // this test.
  f.body->SetScrollBar(bar.get());
  bar->SetDelegate(f.body.get());
  f.root->SetSize(200, 300);
  f.body->ReloadData();
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetPageHeight(), 300);
  EXPECT_EQ(bar->GetThumb()->GetLayout().height, 30);  // 300 * 300 / 3000

  f.body->OnMouseWheel(-10);
  EXPECT_EQ(bar->GetPosition(), 300);
  EXPECT_EQ(bar->GetThumb()->GetFrame().y, 30);  // (300 - 30) * 300 / 2700

  // Dragging the thumb to the bottom scrolls the body to the end.
  CButton* thumb = bar->GetThumb();
  thumb->OnLButtonDown(1, 1);
  // 1000 pixels is far more than the thumb's travel of 300 - 30 = 270, so the position has to stop
  // at the end of the range, 2700.
  thumb->OnMouseDrag(1, 1 + 1000);
  EXPECT_EQ(bar->GetPosition(), 2700);
  EXPECT_EQ(f.body->GetScrollY(), 2700);
  EXPECT_EQ(f.body->GetVisibleItems().back()->GetIndex(), 99);
}

TEST(ListBodyTest, GridSpreadsColumnsOverTheWidth) {
  BodyFixture f(10, 500, 300);
  f.body->SetGrid(true);
  f.body->SetItemSize(100, 50);
  // The column gap of 10 is a minimum: 4 columns need 430 of the 500 pixels, 5 would need 540.
  f.body->SetGaps(0, 10);
  f.body->ReloadData();
  const auto& items = f.body->GetVisibleItems();
  ASSERT_EQ(items.size(), 10u);
  // The space left is shared between the columns: (500 - 4 * 100) / 3 = 33, so a column starts
  // every 133 pixels.
  EXPECT_EQ(items[1]->GetFrame().x, 133);
  EXPECT_EQ(items[3]->GetFrame().x, 399);
  EXPECT_EQ(items[4]->GetFrame().y, 50);
  // Ten items in 4 columns take 3 rows of 50, the last one partly filled.
  EXPECT_EQ(f.body->GetContentHeight(), 150);
}

TEST(ListBodyTest, RowCellsFollowTheHeaderCells) {
  auto root = guitest::MakeRoot(300, 300);
  auto list = std::make_shared<CList>();
  list->GetLayout().align_h = LayoutParams::kAlignStretch;
  list->GetLayout().align_v = LayoutParams::kAlignStretch;
  auto header = std::make_shared<CListHeader>();
  header->GetLayout().height = 20;
  header->GetLayout().align_h = LayoutParams::kAlignStretch;
  for (int w : {50, 70, 40}) {
    auto cell = std::make_shared<CView>();
    cell->GetLayout().width = w;
    cell->GetLayout().height = 20;
    header->AddChild(cell);
  }
  // A hidden header cell must hide the cell below it in each row.
  header->GetChildAt(2)->SetVisible(false);
  list->AddChild(header);
  list->AddChild(std::make_shared<CListHeader>());  // dropped
  // The first header and the container of the body; the second header was not added.
  EXPECT_EQ(list->GetChildCount(), 2);
  EXPECT_EQ(list->GetHeader(), header.get());
  Source source(3);
  // One cell more than the header has, to see what happens to a cell without a counterpart.
  source.cells = 4;
  list->GetListBody()->SetDataSource(&source);
  root->AddChild(list);
  root->SetSize(300, 300);
  CItem* row = list->GetListBody()->GetVisibleItems().at(0);
  // The cell starts where the first header cell ends and takes the header's 70 instead of its own
  // 10.
  EXPECT_EQ(row->GetChildAt(1)->GetFrame().x, 50);
  EXPECT_EQ(row->GetChildAt(1)->GetFrame().width, 70);
  EXPECT_FALSE(row->GetChildAt(2)->IsVisible());
  EXPECT_EQ(row->GetChildAt(3)->GetFrame().width, 10);  // no header cell: its own layout
  // The rows' container starts below the header's 20 pixels.
  EXPECT_EQ(list->GetBodyContainer()->GetFrame().y, 20);
}

TEST(ListBodyTest, ReloadKeepsTheHeldRowPushedAndItGetsTheRelease) {
  BodyFixture f(100);
  guitest::RecordingHandler handler;
  f.root->SetEventHandler(&handler);
  // y = 215 lies in row 7, which covers 210 to 240.
  f.root->OnLButtonDown(10, 7 * 30 + 5);
  CItem* held = f.body->GetVisibleItems().at(7);
  EXPECT_TRUE(held->IsPushed());
  f.body->ReloadData();
  // Looked up again because the reload may hand row 7 to another view; the pushed state has to
  // follow the index, not the object.
  CItem* again = f.body->GetVisibleItems().at(7);
  EXPECT_EQ(again->GetIndex(), 7);
  EXPECT_TRUE(again->IsPushed());
  f.root->OnLButtonUp(10, 7 * 30 + 5);
  UiEventQueue::Drain();
  ASSERT_EQ(handler.events.size(), 1u);
  // The release goes to the view that shows row 7 now, and press and release together make one
  // click.
  EXPECT_EQ(handler.events[0].view, again);
  EXPECT_EQ(static_cast<CItem*>(handler.events[0].view)->GetIndex(), 7);
}

// Runs the list in a window over the headless model, with input sent as screen positions. The
// window covers (100, 100) to (400, 500), and its 8 rows end at y = 340, which leaves empty space
// below them to drop on.
class ListDragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    app_ = std::make_unique<GuiApp>(nullptr, L"test");
    app_->SetResourceFolder(L"/nonexistent/skin", L"KelmListWindow");
    // Parks the pointer off the screen so that no row starts out hovered.
    os::headless::MoveTo(-1000, -1000);
    window_ = std::make_shared<CWindow>();
    ASSERT_NE(window_->Create(0, 100, 100, 300, 400, L"list", os::WS_POPUP | os::WS_VISIBLE), 0u);
    CXMLLoad loader;
    ASSERT_TRUE(loader.LoadWindowFromText(window_.get(), R"(<Window>
      <List name="list" align="stretch" item-height="30">
        <VScroll width="8" align="right-vstretch"><Thumb/></VScroll>
      </List></Window>)"));
    list_ = dynamic_cast<CList*>(window_->GetRootView()->FindViewByName(L"list"));
    ASSERT_NE(list_, nullptr);
    list_->GetListBody()->SetDataSource(&source_);
    list_->GetListBody()->SetDelegate(&source_);
    list_->GetListBody()->SetDragEnabled(true);
    list_->ReloadData();
  }
  void TearDown() override {
    window_.reset();
    // Handles what the window's destruction queued before the application context goes.
    os::headless::PumpMessages();
    // Frees the pointer in case a test ended in the middle of a press, so the next one does not
    // start with a captured mouse.
    os::ReleaseCapture();
    app_.reset();
  }
  // Screen point of the middle of row `index`.
  static os::POINT Row(int index) { return {100 + 50, 100 + index * 30 + 15}; }
  // Presses on row `from`, drags past the threshold and drops on row `to`.
  static void DragRow(int from, int to) {
    // All the input is queued before the pump. The drag runs its own loop until the release, so
    // the later moves and the release must already be waiting when it starts.
    os::headless::MoveTo(Row(from).x, Row(from).y);
    os::headless::Press();
    os::headless::MoveTo(Row(from).x, Row(from).y + 8);
    os::headless::MoveTo(Row(to).x, Row(to).y);
    os::headless::Release();
    os::headless::PumpMessages();
  }

  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<CWindow> window_;
  CList* list_ = nullptr;
  Source source_{8};
};

TEST_F(ListDragTest, DraggingARowOntoAnotherReportsTheMove) {
  ASSERT_EQ(list_->GetListBody()->GetVisibleItems().size(), 8u);
  DragRow(5, 2);
  ASSERT_EQ(source_.moves.size(), 1u);
  EXPECT_EQ(source_.moves[0].first, std::vector<int>{5});
  // The target is the index of the row under the pointer at the release.
  EXPECT_EQ(source_.moves[0].second, 2);
  const dragdrop::LastDragInfo info = dragdrop::GetLastDragInfo();
  EXPECT_EQ(info.result, dragdrop::DRAGDROP_S_DROP);
  // The picture is as large as the dragged row: the full window width by one row height.
  EXPECT_EQ(info.image_size, (Size{300, 30}));
  EXPECT_EQ(info.offset.x, 50);
  // 15 from the middle of the row plus the 8 of the first move.
  EXPECT_EQ(info.offset.y, 23);  // where the pointer was when the drag began
  // The picture followed the pointer and went with the drag.
  EXPECT_TRUE(info.image_shown);
  EXPECT_EQ(info.image_rect.left, Row(2).x - 50);
  EXPECT_EQ(info.image_rect.top, Row(2).y - 23);
  EXPECT_EQ(info.image_rect.right - info.image_rect.left, 300);
  EXPECT_EQ(os::FindWindow(dragdrop::kDragImageClassName, nullptr), 0u);
  // The window got its release back: nothing stays pressed or captured.
  EXPECT_EQ(os::GetCapture(), 0u);
  EXPECT_FALSE(list_->GetListBody()->IsDragging());
}

// The drag's loop takes the pointer's leave and its release: once it is over, and after the
// pointer left, every row is at rest, also through later reloads (a picture that arrives).
TEST_F(ListDragTest, ADragEndsWithEveryRowAtRest) {
  // The reload then happens inside the drop, the moment when a stale pushed or hover state could
  // be carried over to the new rows.
  source_.reload_on_move = list_->GetListBody();
  DragRow(5, 2);
  ASSERT_EQ(source_.moves.size(), 1u);
  os::headless::MoveTo(1000, 900);  // off the window
  os::headless::PumpMessages();
  // The first pass checks the rows as the drag left them, the second checks them after one more
  // reload.
  for (int reload = 0; reload < 2; ++reload) {
    for (CItem* row : list_->GetListBody()->GetVisibleItems()) {
      SCOPED_TRACE(row->GetIndex());
      EXPECT_FALSE(row->IsPushed());
      EXPECT_FALSE(row->IsHover());
    }
    list_->ReloadData();
  }
}

TEST_F(ListDragTest, DropOnEmptySpaceOrOutsideReportsNothing) {
  os::headless::MoveTo(Row(1).x, Row(1).y);
  os::headless::Press();
  os::headless::MoveTo(Row(1).x, Row(1).y + 8);
  // Row 11 does not exist: its y = 445 is below the last row but still inside the window, so the
  // drop meets the list and no row.
  os::headless::MoveTo(Row(1).x, Row(11).y);  // below the last row
  os::headless::Release();
  os::headless::PumpMessages();
  // The first drag was pumped to its end, so this one starts afresh and covers the other case, a
  // release outside the window.
  os::headless::MoveTo(Row(1).x, Row(1).y);
  os::headless::Press();
  os::headless::MoveTo(Row(1).x, Row(1).y + 8);
  os::headless::MoveTo(1000, 900);  // off the window
  os::headless::Release();
  os::headless::PumpMessages();
  EXPECT_TRUE(source_.moves.empty());
}

TEST_F(ListDragTest, EscapeCancelsTheDrag) {
  os::headless::MoveTo(Row(3).x, Row(3).y);
  os::headless::Press();
  os::headless::MoveTo(Row(3).x, Row(3).y + 8);
  os::headless::MoveTo(Row(0).x, Row(0).y);
  // Typed over row 0, which would be a valid target. The release that follows must not count as a
  // drop any more.
  os::headless::Type(os::VK_ESCAPE);
  os::headless::Release();
  os::headless::PumpMessages();
  EXPECT_TRUE(source_.moves.empty());
  // An empty list of moves could also mean a drop that hit nothing; the result code shows that the
  // drag was cancelled.
  EXPECT_EQ(dragdrop::GetLastDragInfo().result, dragdrop::DRAGDROP_S_CANCEL);
}

}  // namespace
}  // namespace gui
