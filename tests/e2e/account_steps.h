// The account journeys' shared steps on the real program: the sign-in window opened from the
// main window and typed into, the user card opened from the head and its links, the pages
// of the user centre told apart by their colours, and views of the caption shown or not.
#pragma once

#include <cstdint>
#include <string>

#include "e2e/journey_fixture.h"
#include "fakes/fake_http_server.h"
#include "gui/view.h"
#include "support/x_windows.h"

namespace e2e {

inline constexpr char kInfoPath[] = "/api/member/info";
inline constexpr char kNoBalance[] =
    R"({"code":0,"vipflag":0,"memberid":9,"principalAmount":0,"donationAmount":0,)"
    R"("viptimes":0,"donationtimes":0})";
// The pay service's pages, each a plain colour.
inline constexpr std::uint32_t kVipColour = 0xFFD24D;
inline constexpr std::uint32_t kOrdersColour = 0x4DD2FF;
inline constexpr std::uint32_t kRecordsColour = 0xA0E060;
inline constexpr std::uint32_t kAdvertColour = 0xFF8040;
// The flags beside the head.
inline constexpr std::uint32_t kNonVipFlag = 0x999FA8;
inline constexpr std::uint32_t kVipFlag = 0xF5A623;

class AccountJourney : public JourneyTest {
 protected:
  // Ann's account at the member service and the pay service's pages.
  void SetUp() override;

  static size_t Requests(fakes::FakeHttpServer& server, const std::string& path);

  // A view of the main window on the screen.
  xtest::XRect ScreenRect(const wchar_t* name) const;
  // The centre of view `name` of a layout of the account module laid over `over`.
  static xtest::XRect AccountViewRect(const char* layout, const wchar_t* name,
                                      const xtest::XRect& over);

  // Signs Ann in through the module's window, opened by a click on `entry` of the main window
  // over the dimmed window; `type` types her address and password, else the window keeps what
  // was typed before in this process.
  void SignInThrough(const wchar_t* entry, bool type);
  // Opens the card from the head and waits until it shows.
  void OpenCard();
  // Opens the card and clicks one of its links once the card shows the link's hover look.
  void ClickCardLink(const wchar_t* name, int edge_offset);
  // The user centre's page tab "nav<index>" on the screen.
  void ClickCentreTab(int index);

  // A pixel in the middle of the head picture.
  std::uint32_t HeadPixel() const;
  // The middle of page view `name` ("browser", "browser0") shows `colour`, or no longer does.
  bool WaitPagePixel(const wchar_t* name, std::uint32_t colour, const std::string& what,
                     bool gone = false);
  xtest::XRect PageRect(const wchar_t* name) const { return ScreenRect(name); }
  // A caption view drawn with ink of its own over the caption, or not.
  bool WaitShown(const wchar_t* name, const std::string& what);
  bool WaitHidden(const wchar_t* name, const std::string& what);
  // A flag beside the head ("vipflag", "nonvipflag") shows its colour.
  bool WaitFlag(const wchar_t* name, std::uint32_t colour, const std::string& what);

 private:
  int InkPixels(const wchar_t* name) const;
};

}  // namespace e2e
