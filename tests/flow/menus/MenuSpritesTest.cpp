/*
 * Checks the sprites of the front end: the logos, the mouse cursor and the two menu backgrounds.
 * The logos are run through Step, which updates one and then dispatches the events it posted, so
 * that the fixture's listener can count them. Sounds are read separately through TakePosts. The
 * cursor and the backgrounds are updated directly, and their records are compared with places and
 * sizes for a back buffer of 1024 by 768.
 */
#include "engine/base/CPoolDeleter.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/input/CDIMouse.h"
#include "engine/render/C2DRenderInstance.h"
#include "flow/menus/CAudioLogoScreen.h"
#include "flow/menus/CLogoScreen.h"
#include "flow/menus/CMouseCursor.h"
#include "flow/menus/COptionsMenuBG.h"
#include "flow/menus/CPauseMenuBG.h"
#include "flow/menus/CVarnholtLogo.h"
#include "support/engine/RecordingState.h"
#include "support/engine/ScopedGameServices.h"
#include "support/flow/FrontEndFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::test {
namespace {

// Counts whatever reaches it without looking at the event. The fixture registers it for event 0
// alone, so the count is that of event 0.
struct LogoEvents : IListener {
  int seen = 0;
  void HandleEvent(const GameEvent&) override { ++seen; }
};

class MenuSpritesTest : public FrontEndTest {
protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    Start(&other_);
    CEventSystem::GetInstance()->RegisterListener(0, &events_);
  }
  void TearDown() override {
    // The event system was given the address of a member, so the listener is taken out before the
    // fixture is destroyed.
    CEventSystem::GetInstance()->UnregisterListener(0, &events_);
    FrontEndTest::TearDown();
  }
  // One update of `logo`, then the frame's dispatch of the events it posted.
  void Step(IMenuObject& logo, float dt) {
    logo.Update(dt);
    // Posted events reach the listener on dispatch; without this call the count would lag behind
    // the updates.
    CEventSystem::GetInstance()->DispatchEvents();
  }

  LogoEvents events_;
};

// The logo after n updates of 1/8 s.
struct LogoPoint {
  // Counted from the logo's creation, not from the point before, so going from 8 to 9 runs one
  // update.
  int updates;
  float brightness;
  int phase;
  int events; // game events 0 so far
};

TEST_F(MenuSpritesTest, LogoFadesInHoldsAndFadesOut) {
  CVarnholtLogo* const logo = PoolNew<CVarnholtLogo>();
  ASSERT_NE(logo, nullptr);
  const C2DRenderInstance& r = *logo->record;
  EXPECT_EQ(r.brightness, 0.0f);
  EXPECT_EQ(r.height, 768.0f);
  EXPECT_EQ(CObjectRegistry::GetInstance()->Sprites().at(logo->id), logo->record);
  // In 1/8 s steps: 8 to full brightness, the 9th latches it, 24 of holding, 8 of fading,
  // then event 0 on every update.
  const LogoPoint timeline[] = {{1, 0.125f, 0, 0},  {8, 1.0f, 0, 0},  {9, 1.0f, 1, 0},  {33, 1.0f, 1, 0},
                                {34, 0.875f, 1, 0}, {41, 0.0f, 1, 0}, {42, 0.0f, 1, 1}, {45, 0.0f, 1, 4}};
  int done = 0;
  for (const LogoPoint& point : timeline) {
    while (done < point.updates) {
      Step(*logo, 0.125f);
      ++done;
    }
    SCOPED_TRACE(point.updates);
    // 1/8 has an exact binary form, so the sums carry no rounding error and can be compared
    // exactly.
    EXPECT_EQ(r.brightness, point.brightness);
    EXPECT_EQ(logo->Phase(), point.phase);
    EXPECT_EQ(events_.seen, point.events);
  }
  // The 24 holding updates, 10 to 33, at 1/8 s each.
  EXPECT_EQ(logo->HoldElapsed(), 3.0f);
  // One sound, on the first update; the logo always fills the back buffer.
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{0x0854B40A}));
  EXPECT_EQ(r.width, 1024.0f);
  EXPECT_EQ(r.height, 768.0f);
  DisposeMenuObject(logo);
  EXPECT_EQ(CObjectRegistry::GetInstance()->Sprites().count(logo->id), 0u);
}

TEST_F(MenuSpritesTest, EachLogoPostsItsSoundOnce) {
  struct Case {
    IMenuObject* logo;
    std::uint32_t sound;
    float height;
  };
  // Both logos exist before the first is stepped, yet the first TakePosts must return one sound:
  // creating a logo posts none.
  const Case cases[] = {{PoolNew<CLogoScreen>(), 0x0854B40A, 1024.0f},
                        {PoolNew<CAudioLogoScreen>(), 0x99F3A015, 1024.0f}};
  for (const Case& k : cases) {
    ASSERT_NE(k.logo, nullptr);
    EXPECT_EQ(k.logo->record->height, k.height);
    EXPECT_EQ(k.logo->record->layer, 0);
    // An update with no time passed already posts the sound, and the second must not repeat it.
    Step(*k.logo, 0.0f);
    Step(*k.logo, 0.5f);
    EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{k.sound}));
    DisposeMenuObject(k.logo);
  }
}

TEST_F(MenuSpritesTest, CursorFollowsTheMouseFromTheScreensMiddle) {
  CMouseCursor cursor;
  ASSERT_NE(cursor.record, nullptr);
  EXPECT_FALSE(cursor.record->visible);
  EXPECT_EQ(cursor.record->layer, 2);
  EXPECT_EQ(input_.Mouse()->CursorX(), 512);
  EXPECT_EQ(input_.Mouse()->CursorY(), 384);
  input_.Mouse()->SetCursor(100, -200);
  cursor.Update(0.0f);
  // The record's centre lies 32 pixels from the mouse on both axes, and is then divided by the
  // screen size: 100 + 32 over 1024, and -200 - 32 over 768.
  EXPECT_FLOAT_EQ(cursor.record->x, 132.0f / 1024.0f);
  EXPECT_FLOAT_EQ(cursor.record->y, -232.0f / 768.0f);
  // Taken out of the sprite map, Render puts it back.
  CObjectRegistry::GetInstance()->RemoveSprite(cursor.id);
  cursor.Render();
  // at() throws when the id is missing, so a sprite that was not put back fails the test.
  EXPECT_EQ(CObjectRegistry::GetInstance()->Sprites().at(cursor.id), cursor.record);
}

TEST_F(MenuSpritesTest, WithoutAMouseTheCursorSitsInTheBottomLeftCorner) {
  GameServices noMouse = GameServices::Installed();
  noMouse.input = nullptr;
  // Declared before the cursor, so the cursor is built without input; locals are destroyed in
  // reverse order, so it also goes before the scope ends.
  const ScopedGameServices scope(noMouse);
  CMouseCursor cursor;
  cursor.Update(0.0f);
  // Its left edge on the screen's left, its bottom edge on the bottom.
  EXPECT_FLOAT_EQ(cursor.record->x * 1024.0f - cursor.record->width / 2.0f, 0.0f);
  EXPECT_FLOAT_EQ(cursor.record->y * 768.0f + cursor.record->height / 2.0f, 0.0f);
}

TEST_F(MenuSpritesTest, BackgroundsTakeTheirPlaces) {
  COptionsMenuBG* const options = PoolNew<COptionsMenuBG>();
  CPauseMenuBG* const pause = PoolNew<CPauseMenuBG>();
  ASSERT_NE(options, nullptr);
  ASSERT_NE(pause, nullptr);
  // A wrong width on purpose: Update has to set it back to the full 1024.
  options->record->width = 10.0f;
  options->Update(0.0f);
  EXPECT_EQ(options->record->width, 1024.0f);
  EXPECT_EQ(options->record->height, 768.0f);
  EXPECT_EQ(options->record->layer, 0);
  // The pause background gets no update here, so these values come from its construction.
  EXPECT_FLOAT_EQ(pause->record->y, -0.525f);
  EXPECT_EQ(pause->record->width, 600.0f);
  EXPECT_EQ(pause->record->layer, 1);
  EXPECT_EQ(pause->record->pivotX, -1.0f);
  EXPECT_FALSE(pause->record->multiply);
  DisposeMenuObject(options);
  DisposeMenuObject(pause);
}

} // namespace
} // namespace quill::test
