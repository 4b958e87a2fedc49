// The handles ShowProgress, ShowPasswordSet and ShowEncodeSet hand back.
#include "app/common/popup_handle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/common/password_set_controller.h"
#include "app/common/progress_controller.h"
#include "app/pdf/encode_set_controller.h"
#include "tests/app/popup_test_host.h"

namespace {

class PopupHandleTest : public PopupHostTest {};

// When the handle goes, a popup still open closes and gives its owner back, and none of the
// callbacks given to it runs, then or on a click that was on its way.
TEST_F(PopupHandleTest, AHandleThatGoesClosesItsPopupAndDropsItsCallbacks) {
  int calls = 0;
  auto count = [&calls] { ++calls; };
  struct Case {
    const char* name;
    std::function<CPopupHandle<CPopupController>()> show;
  };
  const Case cases[] = {
      {"progress",
       [&] {
         return CPopupHandle<CPopupController>(
             ShowProgress(Owner(), count, Layout("progress.xml")));
       }},
      {"password",
       [&] {
         return CPopupHandle<CPopupController>(ShowPasswordSet(
             Owner(), L"a.pdf",
             [&](const std::wstring&) {
               ++calls;
               return true;
             },
             count, Layout("pdf_decrypt.xml")));
       }},
      {"encrypt",
       [&] {
         return CPopupHandle<CPopupController>(ShowEncodeSet(
             Owner(),
             [&](const std::wstring&, bool, bool) {
               ++calls;
               return true;
             },
             count, Layout("pdf_encrypt.xml")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::weak_ptr<CPopupController> weak;
    {
      CPopupHandle<CPopupController> handle = c.show();
      Pump();
      ASSERT_TRUE(Showing(*handle));
      weak = handle.GetWeak();
    }
    const std::shared_ptr<CPopupController> late = weak.lock();  // released a while later
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late->IsClosed());
    EXPECT_FALSE(Showing(*late));
    EXPECT_EQ(os::GetActiveWindow(), Owner());
    for (const wchar_t* button : {L"ok", L"cancel", L"close"}) {
      if (gui::CView* view = late->FindView(button)) late->OnClick(view);
    }
    Pump();
    EXPECT_EQ(calls, 0);
  }
}

// A handle moved on keeps the popup open; one reset on a closed popup changes nothing.
TEST_F(PopupHandleTest, AMovedHandleKeepsThePopupAndAClosedOneStaysClosed) {
  int closes = 0;
  CPopupHandle<CProgressController> second;
  {
    CPopupHandle<CProgressController> first = ShowProgress(
        Owner(), [&closes] { ++closes; }, Layout("progress.xml"));
    second = std::move(first);
  }  // the handle moved from goes; the popup stays
  ASSERT_TRUE(second);
  EXPECT_TRUE(Showing(*second));
  Paint(*second);
  ClickOn(*second, L"close");
  Pump();
  EXPECT_EQ(closes, 1);
  second.Reset();
  EXPECT_EQ(closes, 1);
}

}  // namespace
