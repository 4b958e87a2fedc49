// Journey 15, the launcher hand-shake: the shared block names the main window once its layout
// is loaded; with "-launchertype kelmpdf" and a "-launchercmdline" holding h and m, message
// m goes to window h carrying the main window's handle, otherwise the window the block names
// gets message 1441; a launcher that never answers does not keep the window away; after the
// program ended, the block's main window word (word 8) reads 0.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/shared_handshake_block.h"
#include "core/cipher.h"
#include "e2e/journey_fixture.h"
#include "e2e/test_launcher.h"
#include "platform/event.h"
#include "platform/shared_memory.h"

namespace {

using e2e::JourneyTest;
using e2e::TestLauncher;

class LauncherJourney : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    if (IsSkipped()) return;
    block_ = os::SharedMemory::Create(SharedHandshakeBlock::kName, SharedHandshakeBlock::kSize);
    ASSERT_NE(block_, nullptr);
    std::memset(block_->data(), 0, SharedHandshakeBlock::kSize);
  }
  void TearDown() override {
    JourneyTest::TearDown();
    block_.reset();
    os::SharedMemory::Unlink(SharedHandshakeBlock::kName);
  }

  std::uint32_t Word(size_t offset) const {
    std::uint32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(block_->data()) + offset, 4);
    return v;
  }
  void SetWord(size_t offset, std::uint32_t v) {
    std::memcpy(static_cast<char*>(block_->data()) + offset, &v, 4);
  }

  std::unique_ptr<os::SharedMemory> block_;
};

TEST_F(LauncherJourney, TheLauncherLearnsTheMainWindow) {
  struct Case {
    const char* what;
    bool in_block;
    bool on_command_line;
    UINT expected;
  };
  const Case cases[] = {{"from-the-block", true, false, 1441},
                        {"h-and-m-on-the-command-line", false, true, TestLauncher::kNamedMessage}};
  for (const Case& c : cases) {
    Step(c.what);
    SCOPED_TRACE(c.what);
    TestLauncher launcher;
    SetWord(SharedHandshakeBlock::kLauncherWindowOffset, c.in_block ? launcher.hwnd() : 0);
    std::vector<std::string> args;
    if (c.on_command_line) {
      args = {"-launchertype", "kelmpdf", "-launchercmdline",
              Base64Encode("-h " + std::to_string(launcher.hwnd()) + " -m " +
                           std::to_string(TestLauncher::kNamedMessage))};
    }
    ASSERT_NE(Start(args), nullptr);
    ASSERT_TRUE(WaitFor([&] { return launcher.message() != 0; }, "the launcher's message"));
    EXPECT_EQ(launcher.message(), c.expected);
    EXPECT_EQ(launcher.wparam(), main_hwnd());
    // The block names the main window and says it is mapped.
    EXPECT_TRUE(
        WaitFor([&] { return Word(SharedHandshakeBlock::kMainWindowOffset) == main_hwnd(); },
                "the block naming the main window"));
    EXPECT_EQ(Word(SharedHandshakeBlock::kMappedFlagOffset), 1u);
    Close();
    EXPECT_EQ(Word(SharedHandshakeBlock::kMainWindowOffset), 0u) << "word 8 after the exit";
    ExpectNoProgramLeft();
  }
}

TEST_F(LauncherJourney, AMuteLauncherDoesNotKeepTheWindowAway) {
  os::HWND mute = 0;
  os::Event made(true, false);
  os::Event release(true, false);
  std::thread owner([&] {
    TestLauncher launcher;  // its thread never serves its messages until released
    mute = launcher.hwnd();
    made.Set();
    release.Wait(INFINITE);
  });
  made.Wait(INFINITE);
  SetWord(SharedHandshakeBlock::kLauncherWindowOffset, mute);
  EXPECT_NE(Start(), nullptr);
  release.Set();
  owner.join();
  Close();
  EXPECT_EQ(Word(SharedHandshakeBlock::kMainWindowOffset), 0u) << "word 8 after the exit";
}

}  // namespace
