#include "engine/base/CMemoryPool.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/sound/SoundEventIds.h"
#include "flow/menus/CFadingLogo.h"
#include "flow/menus/CVarnholtLogo.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CSplashScreenState.h"
#include "platform/input/KeyCodes.h"
#include "support/flow/FrontEndFixture.h"
#include "support/game/PoolUse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace quill::test {
namespace {

CSplashScreenState& Splash() {
  return CSplashScreenState::GetInstance();
}

class SplashScreenTest : public FrontEndTest {
protected:
  bool OnSplash() const { return game_->TopState() == &Splash(); }
  bool OnMenu() const { return game_->TopState() == &CMainMenuState::GetInstance(); }
  int MenuEntries() const {
    return static_cast<int>(std::count(backdrop_.calls.begin(), backdrop_.calls.end(), "EndCameraBlend"));
  }
  // Runs frames of 0.05 s while the splash stays on logo `logo`; the time they took.
  float RunLogo(std::uint32_t logo) {
    float elapsed = 0.0f;
    for (int i = 0; i < 1000 && OnSplash() && Splash().CurrentLogo() == logo; ++i) {
      Frame(0.05f);
      elapsed += 0.05f;
    }
    return elapsed;
  }
};

TEST_F(SplashScreenTest, ThreeLogosInOrderThenTheMenu) {
  Start(&Splash());
  ASSERT_TRUE(OnSplash());
  EXPECT_EQ(Splash().CurrentLogo(), 0u);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_NE(Splash().Logo(i), nullptr);
  }
  EXPECT_TRUE(CEventSystem::GetInstance()->IsRegistered(0, &Splash()));
  for (std::uint32_t logo = 0; logo < 3; ++logo) {
    SCOPED_TRACE(logo);
    Frame(0.05f);
    if (OnSplash()) {
      for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Splash().Logo(i)->record->visible, i == logo) << "only the current logo shows";
      }
      if (logo < 2) {
        EXPECT_EQ(Splash().Logo(logo + 1)->Phase(), 0) << "the next one waits";
      }
    }
    // One second in, three held, one out, then the end's event at the next frame.
    const float took = RunLogo(logo) + 0.05f;
    EXPECT_NEAR(took, 5.1f, 0.15f);
  }
  EXPECT_TRUE(OnMenu());
  EXPECT_EQ(MenuEntries(), 1);
  // Each logo posted its sound once: the first two the same one, the last its own.
  const auto posts = TakePosts();
  EXPECT_EQ(std::count(posts.begin(), posts.end(), kSoundEventIds[82]), 2);
  EXPECT_EQ(std::count(posts.begin(), posts.end(), kSoundEventIds[83]), 1);
  EXPECT_FALSE(CEventSystem::GetInstance()->IsRegistered(0, &Splash()));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Splash().Logo(i), nullptr) << "the logos went with the splash";
  }
  // Ends that come after the change reach nobody and change nothing again.
  CEventSystem::GetInstance()->PostEvent(0, 0);
  CEventSystem::GetInstance()->PostEvent(0, 0);
  Frame();
  Frame();
  EXPECT_EQ(MenuEntries(), 1);
}

TEST_F(SplashScreenTest, TheLastLogosEndsChangeOnceWithinOneDispatch) {
  Start(&Splash());
  CEventSystem::GetInstance()->PostEvent(0, 0);
  CEventSystem::GetInstance()->PostEvent(0, 0);
  Frame();
  EXPECT_EQ(Splash().CurrentLogo(), 2u);
  // Two ends of the last logo in one frame: the first changes, the queue goes with it.
  CEventSystem::GetInstance()->PostEvent(0, 0);
  CEventSystem::GetInstance()->PostEvent(0, 0);
  Frame();
  EXPECT_TRUE(OnMenu());
  EXPECT_EQ(MenuEntries(), 1);
}

struct SkipCase {
  const char* name;
  std::uint8_t key; // 0: none
  int button;       // -1: none
  bool skips;
};

class SplashSkip : public SplashScreenTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SplashSkip, TypedCharacterOrLeftClick) {
  const SkipCase& k = GetParam();
  Start(&Splash());
  Frame();
  if (k.key != 0) {
    Feed().Key(k.key, true);
  }
  if (k.button >= 0) {
    Feed().MouseButton(static_cast<std::uint32_t>(k.button), true);
  }
  Frame();
  EXPECT_EQ(OnMenu(), k.skips);
  EXPECT_EQ(OnSplash(), !k.skips);
  Frame();
  EXPECT_EQ(MenuEntries(), k.skips ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SplashSkip,
                         ::testing::Values(SkipCase{"Letter", plat::keys::A, -1, true},
                                           SkipCase{"Digit", plat::keys::Digit0, -1, true},
                                           SkipCase{"Space", plat::keys::Space, -1, true},
                                           SkipCase{"Enter", plat::keys::Enter, -1, true},
                                           SkipCase{"ShiftAlone", plat::keys::LeftShift, -1, false},
                                           SkipCase{"CtrlAlone", plat::keys::LeftControl, -1, false},
                                           SkipCase{"LeftClick", 0, 0, true},
                                           SkipCase{"RightClick", 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplashScreenTest, AKeyHeldFromBeforeSkipsAtOnce) {
  Feed().Key(plat::keys::A, true);
  Start(&Splash());
  Frame();
  EXPECT_TRUE(OnMenu());
}

TEST_F(SplashScreenTest, EnteringAgainStartsOverWithNewLogos) {
  Start(&Splash());
  CEventSystem::GetInstance()->PostEvent(0, 0);
  Frame();
  EXPECT_EQ(Splash().CurrentLogo(), 1u);
  game_->ChangeState(&Splash());
  EXPECT_EQ(Splash().CurrentLogo(), 0u);
  ASSERT_NE(Splash().Logo(0), nullptr);
  EXPECT_EQ(Splash().Logo(0)->Phase(), 0);
  EXPECT_EQ(CObjectRegistry::GetInstance()->Sprites().count(Splash().Logo(0)->id), 1u);
}

// Logos the pool had no room for, or whose picture it had no room for, cannot fade and
// so never end: the splash passes over them by itself and reaches the menu without a
// key or a click.
struct ShortPoolCase {
  const char* name;
  std::uint32_t room; // the only run of the pool left free while the splash is entered
  bool firstLogoMade; // the first logo's object fitted, its picture did not
};

void PrintTo(const ShortPoolCase& c, std::ostream* out) {
  *out << c.name;
}

class SplashShortPool : public SplashScreenTest, public ::testing::WithParamInterface<ShortPoolCase> {};

TEST_P(SplashShortPool, EndsByItselfWithoutTheMissingLogos) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  const ShortPoolCase& c = GetParam();
  Start(&other_);
  Frame();
  // The event system's entry is the engine's, made before the pool runs dry: only the
  // logos go short.
  CEventSystem::GetInstance()->RegisterListener(CSplashScreenState::kLogoEndedEvent, &Splash());
  {
    const PoolWithRoom filler(c.room);
    game_->ChangeState(&Splash());
  }
  ASSERT_TRUE(OnSplash());
  if (c.firstLogoMade) {
    ASSERT_NE(Splash().Logo(0), nullptr);
    ASSERT_EQ(Splash().Logo(0)->record, nullptr);
  } else {
    ASSERT_EQ(Splash().Logo(0), nullptr);
  }
  for (std::size_t i = 1; i < CSplashScreenState::kLogoCount; ++i) {
    ASSERT_EQ(Splash().Logo(i), nullptr);
  }
  // Longer than all three logos take when they show.
  for (int i = 0; i < 400 && OnSplash(); ++i) {
    Frame(0.05f);
  }
  EXPECT_TRUE(OnMenu()) << "still on the splash after 20 s, on logo " << Splash().CurrentLogo();
  EXPECT_EQ(MenuEntries(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rooms, SplashShortPool,
                         ::testing::Values(ShortPoolCase{"NoRoomForAnyLogo", 0, false},
                                           ShortPoolCase{"RoomForTheFirstLogoButNotItsPicture",
                                                         static_cast<std::uint32_t>(sizeof(CVarnholtLogo)),
                                                         true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
