// Drag and drop and the shared tooltip: files dropped from other programs reach the view under
// the pointer through its filter, the program's data object keeps or copies what it is given,
// and a resting pointer shows the hovered view's tooltip.
#include "gui/drag_drop.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui_app.h"
#include "gui/tooltip.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/window_backend.h"
#include "tests/gui/view_test_util.h"

namespace gui {
namespace {

using os::headless::PumpUntil;

// Puts a 400x300 window at screen position (100, 100) and parks the pointer outside it, so a
// screen point less 100 on each axis is a point in the layout. The *pdf filter sits on area and
// the recording handler on the root, so for a hit on inner both have to be found further up the
// tree.
class WindowDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    app_ = std::make_unique<GuiApp>(nullptr, L"test");
    app_->SetResourceFolder(L"/nonexistent/skin", L"KelmDropWindow");
    os::headless::MoveTo(-1000, -1000);
    window_ = std::make_shared<CWindow>();
    ASSERT_NE(window_->Create(0, 100, 100, 400, 300, L"drop", os::WS_POPUP | os::WS_VISIBLE), 0u);
    CXMLLoad loader;
    ASSERT_TRUE(loader.LoadWindowFromText(window_.get(), R"(<Window>
      <Frame name="area" width="200" height="100">
        <View name="inner" width="100" height="50" tooltip="把文件拖到这里"/>
      </Frame>
      <View name="plain" margin-top="150" width="200" height="100"/>
      <View name="quiet" margin-left="250" width="100" height="100"/></Window>)"));
    // A plain pointer that keeps nothing alive, so it may be used only while window_ exists.
    root_ = window_->GetRootView();
    root_->FindViewByName(L"area")->SetDropFilter(L"*pdf");
    root_->SetEventHandler(&handler_);
  }
  void TearDown() override {
    // The window goes first, while app_ and handler_ are still alive, and the pump runs what is
    // left in the message queue before app_ goes too.
    window_.reset();
    Tooltip::Destroy();
    os::headless::PumpMessages();
    app_.reset();
  }
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<CWindow> window_;
  CRootView* root_ = nullptr;
  guitest::RecordingHandler handler_;
};

TEST_F(WindowDropTest, FilesGoToTheViewWhoseFilterTakesThem) {
  // Only b.PDF fits *pdf, and only with case ignored: one fitting file is enough, and the whole
  // list is then delivered, a.txt included.
  const std::vector<std::wstring> files = {L"/tmp/a.txt", L"/tmp/b.PDF"};
  // The inner view has no filter of its own: its parent's filter decides.
  EXPECT_EQ(os::headless::DragFiles(files, {120, 120}, true), os::DROPEFFECT_COPY);
  ASSERT_EQ(handler_.dropped.size(), 1u);
  // (120, 120) is (20, 20) in the layout, inside inner's 100x50. The drop is reported for the view
  // that was hit, not for area, whose filter took it.
  EXPECT_EQ(handler_.dropped[0].first, root_->FindViewByName(L"inner"));
  EXPECT_EQ(handler_.dropped[0].second, files);

  // Nothing on the way up has a filter: refused, nothing delivered, nothing left hovered.
  EXPECT_EQ(os::headless::DragFiles(files, {120, 270}, true), os::DROPEFFECT_NONE);
  // The point is the one accepted above, so here it is the filter that refuses, because c.doc does
  // not fit *pdf.
  EXPECT_EQ(os::headless::DragFiles({L"/tmp/c.doc"}, {120, 120}, true), os::DROPEFFECT_NONE);
  EXPECT_EQ(handler_.dropped.size(), 1u);

  // A drag that leaves without dropping leaves no view hovered.
  EXPECT_EQ(os::headless::DragFiles(files, {140, 130}, false), os::DROPEFFECT_COPY);
  EXPECT_FALSE(root_->FindViewByName(L"area")->IsHover());
  EXPECT_FALSE(root_->FindViewByName(L"inner")->IsHover());
}

TEST_F(WindowDropTest, HoverShowsTheTooltipAndAViewWithoutOneHidesIt) {
  // (150, 130) is (50, 30) in the layout, over inner. The tip appears only while messages are
  // pumped, hence the wait.
  os::headless::MoveTo(150, 130);
  ASSERT_TRUE(PumpUntil([] { return Tooltip::IsShowing(); }));
  EXPECT_EQ(Tooltip::GetText(), L"把文件拖到这里");
  os::RECT tip;
  os::GetWindowRect(Tooltip::GetHWND(), &tip);
  EXPECT_GT(tip.right - tip.left, 0);
  EXPECT_GE(tip.top, 130);
  // The palette's surface inside its line colour.
  os::InvalidateRect(Tooltip::GetHWND(), nullptr, FALSE);
  // Paints at once instead of waiting for the loop, so the surface read below holds the tip's
  // current picture.
  os::UpdateWindow(Tooltip::GetHWND());
  cairo_surface_t* surface = os::GetWindowSurface(Tooltip::GetHWND());
  ASSERT_NE(surface, nullptr);
  // Cairo requires a flush before the pixels are read straight from memory.
  cairo_surface_flush(surface);
  const auto pixel = [&](int x, int y) {
    // The stride counts bytes, so the row is found through a byte pointer and only then read as
    // 32-bit pixels. The mask drops the top byte and leaves the colour.
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu;
  };
  EXPECT_EQ(pixel(0, 0), 0xE3E6EBu);
  EXPECT_EQ(pixel(2, 2), 0xFFFFFFu);

  os::headless::MoveTo(400, 150);  // "quiet" has no tooltip
  ASSERT_TRUE(PumpUntil([] { return !Tooltip::IsShowing(); }));
  // Both moves stay inside quiet, which spans x 250 to 350 in the layout, so they must not bring
  // the old tip back.
  os::headless::MoveTo(402, 152);
  os::headless::MoveTo(401, 151);
  // The result is ignored because running out of time is the expected end; the check after it
  // decides.
  PumpUntil([] { return Tooltip::IsShowing(); }, 600);
  EXPECT_FALSE(Tooltip::IsShowing());
}

TEST(DataObjectTest, SetDataKeepsOrCopiesByTheReleaseFlag) {
  dragdrop::CDataObject data;
  const dragdrop::FORMATETC image = data.Formats()[0];
  dragdrop::STGMEDIUM given;
  given.tymed = dragdrop::TYMED_HGLOBAL;
  given.hGlobal = dragdrop::GlobalAlloc(3);
  (*given.hGlobal)[0] = 7;
  // Not released: the caller frees its own block afterwards and the object still has a copy.
  ASSERT_EQ(data.SetData(image, &given, false), dragdrop::S_OK);
  // Freed before GetData on purpose: an object that had merely kept the caller's pointer would
  // have no valid block to hand out below.
  dragdrop::GlobalFree(given.hGlobal);
  dragdrop::STGMEDIUM out;
  ASSERT_EQ(data.GetData(image, &out), dragdrop::S_OK);
  ASSERT_EQ(out.hGlobal->size(), 3u);
  EXPECT_EQ((*out.hGlobal)[0], 7);
  dragdrop::ReleaseStgMedium(&out);

  // Released: the object owns the block from now on.
  dragdrop::STGMEDIUM owned;
  owned.tymed = dragdrop::TYMED_HGLOBAL;
  owned.hGlobal = dragdrop::GlobalAlloc(5);
  ASSERT_EQ(data.SetData(image, &owned, true), dragdrop::S_OK);
  // SetData clears the caller's pointer when it takes the block over, so the block cannot be freed
  // twice.
  EXPECT_EQ(owned.hGlobal, nullptr);

  dragdrop::FORMATETC other = image;
  other.cfFormat = 1;
  EXPECT_EQ(data.QueryGetData(other), dragdrop::DV_E_FORMATETC);
  EXPECT_EQ(data.SetData(other, &owned, true), dragdrop::E_NOTIMPL);
  dragdrop::FORMATETC wrong_medium = image;
  // The clipboard format still matches here; the medium alone is enough for a refusal.
  wrong_medium.tymed = dragdrop::TYMED_ISTREAM;
  EXPECT_EQ(data.GetData(wrong_medium, &out), dragdrop::DV_E_FORMATETC);

  // The context stream takes 16 bytes of what it is given.
  const dragdrop::FORMATETC context = data.Formats()[1];
  dragdrop::STGMEDIUM stream;
  stream.tymed = dragdrop::TYMED_ISTREAM;
  stream.pstm = std::make_shared<dragdrop::CMemoryStream>(std::vector<std::uint8_t>(20, 9));
  ASSERT_EQ(data.SetData(context, &stream, false), dragdrop::S_OK);
  ASSERT_EQ(data.GetData(context, &out), dragdrop::S_OK);
  EXPECT_EQ(out.pstm->Bytes(), std::vector<std::uint8_t>(16, 9));
}

TEST(DataObjectTest, EnumeratorAndDropSource) {
  dragdrop::CDataObject data;
  std::unique_ptr<dragdrop::CEnumFormatEtc> formats;
  EXPECT_EQ(data.EnumFormatEtc(2, &formats), dragdrop::E_NOTIMPL);
  ASSERT_EQ(data.EnumFormatEtc(dragdrop::DATADIR_GET, &formats), dragdrop::S_OK);
  std::vector<dragdrop::FORMATETC> got;
  size_t fetched = 0;
  EXPECT_EQ(formats->Next(1, &got, &fetched), dragdrop::S_OK);
  std::unique_ptr<dragdrop::CEnumFormatEtc> clone;
  ASSERT_EQ(formats->Clone(&clone), dragdrop::S_OK);
  // One of the two formats was taken above, so asking for five yields the last one, and S_FALSE
  // reports that fewer came than were asked for.
  EXPECT_EQ(formats->Next(5, &got, &fetched), dragdrop::S_FALSE);
  EXPECT_EQ(fetched, 1u);
  // Three is more than the two formats there are, so the skip falls short wherever the clone
  // starts.
  EXPECT_EQ(clone->Skip(3), dragdrop::S_FALSE);
  EXPECT_EQ(dragdrop::CEnumFormatEtc::Create({}, &clone), dragdrop::E_INVALIDARG);
  EXPECT_EQ(data.DAdvise(), dragdrop::OLE_E_ADVISENOTSUPPORTED);

  dragdrop::CDropSource source;
  // Escape wins even though the left button is still held. Without Escape, the drag drops once no
  // button is down and goes on while one is.
  EXPECT_EQ(source.QueryContinueDrag(true, os::MK_LBUTTON), dragdrop::DRAGDROP_S_CANCEL);
  EXPECT_EQ(source.QueryContinueDrag(false, 0), dragdrop::DRAGDROP_S_DROP);
  EXPECT_EQ(source.QueryContinueDrag(false, os::MK_RBUTTON), dragdrop::S_OK);

  // A helper built with false refuses its first bitmap; a default one takes a single bitmap and
  // refuses the second.
  dragdrop::CDragSourceHelper without(false);
  EXPECT_EQ(without.InitializeFromBitmap(nullptr, {0, 0}), dragdrop::E_FAIL);
  dragdrop::CDragSourceHelper helper;
  EXPECT_EQ(helper.InitializeFromBitmap(nullptr, {0, 0}), dragdrop::S_OK);
  EXPECT_EQ(helper.InitializeFromBitmap(nullptr, {0, 0}), dragdrop::E_FAIL);
}

}  // namespace
}  // namespace gui
