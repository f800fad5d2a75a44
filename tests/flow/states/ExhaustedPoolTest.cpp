#include "engine/base/CMemoryPool.h"
#include "engine/core/CGame.h"
#include "flow/states/CControlsState.h"
#include "flow/states/CCreditsState.h"
#include "flow/states/CLevelSelectState.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/COptionsMenuState.h"
#include "platform/input/KeyCodes.h"
#include "support/flow/FrontEndFixture.h"
#include "support/game/PoolUse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::test {
namespace {

class ExhaustedPoolTest : public FrontEndTest {
protected:
  void StartOnTheScreensFiles() {
    spawnTable_.waves = {8, 8};
    dir_.Write("Resources/Scripts/Credits.txt", "Head\nline\n[IMG]\n10\n10\na.png\n[/IMG]\n");
    dir_.Write("Resources/Scripts/TROLOLOLO.txt", "one\ntwo\n");
    Start(&other_);
  }
  // The main menu, and over it the level select, the controls, the options and the
  // credits, each stepped through and left.
  void Visit() {
    game_->ChangeState(&CMainMenuState::GetInstance());
    Frame();
    game_->PushState(&CLevelSelectState::GetInstance());
    Frame();
    Press(plat::keys::Down);
    Press(plat::keys::Enter);
    game_->PopState(&CLevelSelectState::GetInstance());
    game_->PushState(&CControlsState::GetInstance());
    Frame();
    Press(plat::keys::Escape);
    game_->PushState(&COptionsMenuState::GetInstance());
    Frame();
    Press(plat::keys::Right);
    Press(plat::keys::Escape);
    game_->PushState(CCreditsState::GetInstance());
    Frame();
    Press(plat::keys::K);
    Press(plat::keys::Escape);
    game_->ChangeState(&other_);
  }
};

class ExhaustedPoolRoomTest : public ExhaustedPoolTest,
                              public ::testing::WithParamInterface<std::uint32_t> {};

// With no room, or room for a few records, every screen comes and goes: it builds what
// the pool gives, and leaving gives all of it back.
TEST_P(ExhaustedPoolRoomTest, ScreensBuildWhatTheyCanAndFreeIt) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  StartOnTheScreensFiles();
  // The engine's own containers (the stack, the event queue, the maps) take their room
  // before the pool runs dry; they raise when they cannot.
  Visit();
  Visit();
  const auto before = PoolBytesInUse();
  {
    const PoolWithRoom filler(GetParam());
    Visit();
  }
  EXPECT_EQ(PoolBytesInUse(), before);
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

// Whatever room is left, no screen's Enter raises out of the game's loop: a row or a
// picture with room for its record but not for its entry in the registry's maps is
// left out like one without room at all.
TEST_F(ExhaustedPoolTest, NoScreenRaisesOutOfTheGameAtAnyRoom) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  StartOnTheScreensFiles();
  Visit();
  for (std::uint32_t room = 0; room <= 1024; room += 8) {
    SCOPED_TRACE("room " + std::to_string(room));
    const PoolWithRoom filler(room);
    ASSERT_NO_THROW(Visit());
  }
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

INSTANTIATE_TEST_SUITE_P(Room, ExhaustedPoolRoomTest, ::testing::Values(0u, 400u, 2000u),
                         [](const auto& info) { return "spare_" + std::to_string(info.param); });

} // namespace
} // namespace quill::test
