#include "engine/core/CEventSystem.h"
#include "engine/core/LuaHost.h"
#include "engine/render/CCamera.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/hud/HudLayout.h"
#include "flow/states/COptionsMenuState.h"
#include "game/level/CLevelCollision.h"
#include "platform/system/MessageBox.h"
#include "support/flow/PauseTutorialFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace quill::test {
namespace {

using Volume = IGameSound::Volume;

class TutorialTest : public PauseTutorialTest {
protected:
  // Starts the tutorial and runs it to the end of step 0.
  void StartAtStepOne() {
    StartTutorial();
    RunOpeningTransition();
    RunToStep(1);
    Frame();
  }
  // Return, then the update that ends the presentation.
  void EndPresentation() {
    Press(plat::keys::Enter);
    Frame();
    ASSERT_TRUE(tutorial.PresentationDone()) << "step " << tutorial.Step();
  }
  bool Alive(const CRetiree* retiree) const {
    const std::vector<CRetiree*> all = Retirees();
    return std::find(all.begin(), all.end(), retiree) != all.end();
  }
  // The retirees the tutorial's end line keeps records of.
  std::size_t LineRecords() { return tutorial.Endline().Records().size(); }
  void RemoveEveryRetiree() {
    for (CRetiree* retiree : Retirees()) {
      retiree->Remove();
    }
  }
  std::size_t PostsOf(std::uint32_t eventId) const { return Posted(eventId); }
};

TEST_F(TutorialTest, EnterBuildsTheTutorialOnItsLevel) {
  StartTutorial();
  ASSERT_EQ(Top(), &tutorial);
  EXPECT_TRUE(tutorial.IsRunning());
  EXPECT_EQ(CFrontEndFlow::GetInstance().RoleOf(&tutorial), IGameFlow::Role::Tutorial);
  EXPECT_TRUE(tutorial.Level().IsTutorial());
  EXPECT_FALSE(tutorial.Level().MeshObjects().empty()) << "the level's walls";
  EXPECT_EQ(tutorial.Endline().SlotPoints().size(), 8u);
  ASSERT_NE(tutorial.Hero(), nullptr);
  EXPECT_FLOAT_EQ(tutorial.Hero()->World().m[3][2], 300.0f);
  EXPECT_FLOAT_EQ(tutorial.Hero()->World().m[3][0], -10.0f);
  EXPECT_NEAR(tutorial.Hero()->World().m[2][2], -1.0f, 1e-6f) << "turned half about";
  for (std::size_t i = 0; i < CTutorialState::kPictureCount; ++i) {
    ASSERT_NE(tutorial.PictureObject(i), nullptr);
    EXPECT_GE(tutorial.PictureObject(i)->record->texture, 0) << "picture " << i;
  }
  EXPECT_EQ(tutorial.PictureObject(CTutorialState::kBar)->record->width, 896.0f);
  EXPECT_EQ(tutorial.PictureObject(CTutorialState::kPortrait1)->record->width, 325.0f);
  EXPECT_EQ(tutorial.PictureObject(22)->record->height, 256.0f);
  for (std::size_t i = 0; i < CTutorialState::kTextCount; ++i) {
    const CBitTextRecord& text = *tutorial.TextObject(i)->record;
    EXPECT_EQ(text.visible, 0);
    EXPECT_EQ(text.size, 20.0f);
    EXPECT_FLOAT_EQ(text.y, 0.12f + static_cast<float>(i) * 30.0f / 768.0f);
  }
  EXPECT_EQ(tutorial.Step(), 0u);
  EXPECT_EQ(tutorial.PromptCode(), 54);
  EXPECT_EQ(tutorial.Remaining(), CTutorialState::kStartTime);
  EXPECT_TRUE(hud.IsBuilt());
  EXPECT_TRUE(hud.InTutorial());
  EXPECT_TRUE(hud.IsHidden()) << "step 0 hides the HUD";
  EXPECT_FALSE(hud.LogoTransitionFinished());
  EXPECT_FALSE(tutorial.Endline().BoardingEnabled());
  EXPECT_TRUE(tutorial.HeroSwitchOn(CTutorialState::kSwitch1));
  EXPECT_FALSE(tutorial.HeroSwitchOn(CTutorialState::kGunOn));
  // The hero takes them: it turns and walks, but neither shoots nor picks items.
  EXPECT_TRUE(tutorial.Hero()->MouseTurningEnabled());
  EXPECT_TRUE(tutorial.Hero()->WalkingEnabled());
  EXPECT_FALSE(tutorial.Hero()->GunEnabled());
  EXPECT_FALSE(tutorial.Hero()->ItemSelectionEnabled());
  // The HUD watches the tutorial's counters.
  tutorial.AddSaved(2);
  EXPECT_EQ(*hud.Fields().saved, 2u);
  EXPECT_EQ(hud.Fields().hero != nullptr ? *hud.Fields().hero : nullptr, tutorial.Hero());
  // Its music started with the load.
  soundEngine.calls.clear();
  game.ChangeState(&other);
  EXPECT_EQ(ObjectsOf(kTutorialPromptEventId), (std::vector<std::uint32_t>{sound.DefaultGameObject()}));
  EXPECT_FALSE(tutorial.IsRunning());
  EXPECT_FALSE(hud.IsBuilt());
  EXPECT_TRUE(Retirees().empty());
  EXPECT_EQ(tutorial.PictureObject(0), nullptr);
}

TEST_F(TutorialTest, TheLevelSelectAndTheMainMenuScriptReachIt) {
  EXPECT_EQ(states.TutorialState(), &tutorial);
  Begin(&CMainMenuState::GetInstance());
  ASSERT_TRUE(CallLuaFunction("CEnter", ""));
  EXPECT_EQ(Top(), &tutorial);
  EXPECT_EQ(game.States().size(), 1u);
}

// A script's place that is not finite as floats makes no retiree.
TEST_F(TutorialTest, TSpawnRetireeAtAPlaceThatIsNotFiniteMakesNothing) {
  StartTutorial();
  const std::size_t before = Retirees().size();
  CRetiree* const previous = tutorial.CurrentRetiree();
  lua_State* const L = GetLuaState();
  for (const char* script : {"CTSpawnRetiree(1, 0/0, 0, 0)", "CTSpawnRetiree(2, 0, 1/0, 0)",
                             "CTSpawnRetiree(3, 0, 0, -math.huge)", "CTSpawnRetiree(1, 1e39, 0, 0)"}) {
    SCOPED_TRACE(script);
    ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(Retirees().size(), before);
    EXPECT_EQ(tutorial.CurrentRetiree(), previous);
  }
  lua_settop(L, 0);
}

struct SpawnCase {
  const char* name;
  int kind;
  bool made;
};

class TutorialSpawnTest : public TutorialTest, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(TutorialSpawnTest, TSpawnRetireeMakesTheCurrentRetireeWhereAsked) {
  const SpawnCase& c = GetParam();
  StartTutorial();
  const std::size_t before = Retirees().size();
  CRetiree* const previous = tutorial.CurrentRetiree();
  ASSERT_TRUE(CallLuaFunction("CTSpawnRetiree", "IIII-", c.kind, 12, 0, -30));
  if (!c.made) {
    EXPECT_EQ(Retirees().size(), before);
    EXPECT_EQ(tutorial.CurrentRetiree(), previous);
    return;
  }
  ASSERT_EQ(Retirees().size(), before + 1);
  CRetiree* const made = tutorial.CurrentRetiree();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(Alive(made));
  EXPECT_EQ(made->Kind(), c.kind);
  EXPECT_EQ(made->GetState(), 2);
  EXPECT_FLOAT_EQ(made->World().m[3][0], 12.0f);
  EXPECT_FLOAT_EQ(made->World().m[3][2], -30.0f);
  EXPECT_EQ(made->Endline(), &tutorial.Endline()) << "queued at the tutorial's own line";
  Frame();
  EXPECT_EQ(tutorial.LiveCount(), before + 1);
  made->Remove();
  Frame();
  EXPECT_EQ(tutorial.LiveCount(), before);
}

const SpawnCase kSpawnCases[] = {
    {"Waddler", 1, true},   {"Walker", 2, true},    {"Wheeler", 3, true},
    {"TypeZero", 0, false}, {"TypeFour", 4, false}, {"Negative", -1, false},
};
INSTANTIATE_TEST_SUITE_P(Kinds, TutorialSpawnTest, ::testing::ValuesIn(kSpawnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TutorialTest, StepThreeHandsTheHeroAWheeler) {
  StartTutorial();
  tutorial.SetStep(3);
  CRetiree* const held = tutorial.Hero()->HeldRetiree();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Kind(), CRetiree::kWheeler);
  EXPECT_EQ(tutorial.CurrentRetiree(), held);
  EXPECT_FLOAT_EQ(tutorial.Hero()->World().m[3][2], 50.0f);
  EXPECT_EQ(tutorial.PropCount(), 2u) << "the two tables";
  PoolVector<CollisionBox> found;
  CLevelCollision::GetInstance()->QuadTree().QueryBoxes({{-20.0f, 5.0f, 110.0f}, {-10.0f, 10.0f, 130.0f}},
                                                        found);
  EXPECT_FALSE(found.empty()) << "the left table's box";
  tutorial.SetStep(4);
  EXPECT_EQ(tutorial.PropCount(), 1u) << "the puddle in place of the tables";
  found.clear();
  CLevelCollision::GetInstance()->QuadTree().QueryBoxes({{-20.0f, 5.0f, 110.0f}, {-10.0f, 10.0f, 130.0f}},
                                                        found);
  EXPECT_TRUE(std::none_of(found.begin(), found.end(), [](const CollisionBox& box) {
    return box.minimum.x == -30.0f && box.maximum.z == 135.0f;
  })) << "the tables' boxes go with them";
}

TEST_F(TutorialTest, GetRurZPrintsTheHerosForwardAxis) {
  StartTutorial();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(CallLuaFunction("CGetRurZ", ""));
  const std::string out = ::testing::internal::GetCapturedStdout();
  float x = 1.0f;
  float y = 1.0f;
  float z = 1.0f;
  ASSERT_EQ(std::sscanf(out.c_str(), "%f %f %f", &x, &y, &z), 3) << out;
  EXPECT_NEAR(x, 0.0f, 1e-6f);
  EXPECT_NEAR(y, 0.0f, 1e-6f);
  EXPECT_NEAR(z, -1.0f, 1e-6f) << "turned half about, it faces -z";
  EXPECT_EQ(out.back(), '\n');
}

// The whole tutorial, each step's condition forced through the fields the world would
// change: a held retiree, a boarding, the saved count, an empty line, the shock.
TEST_F(TutorialTest, RunsStepByStepToTheMainMenu) {
  StartAtStepOne();
  EXPECT_EQ(PostsOf(TableEvent(55)), 1u) << "step 1's voice line";
  CRetiree* const first = tutorial.CurrentRetiree();
  ASSERT_NE(first, nullptr);
  // Made at (40, 0, 80), walking since.
  EXPECT_NEAR(first->World().m[3][0], 40.0f, 2.0f);
  EXPECT_NEAR(first->World().m[3][2], 80.0f, 2.0f);
  Frame();
  EXPECT_EQ(tutorial.Step(), 1u) << "nothing held yet";
  EndPresentation();
  EXPECT_EQ(tutorial.TextLine(0), "Left click to grab a retiree.");
  EXPECT_EQ(tutorial.TextLine(1), "Then Left click to push em!");
  EXPECT_TRUE(tutorial.PictureShown(CTutorialState::kBar));
  Frames(3);
  EXPECT_EQ(tutorial.Step(), 1u);
  tutorial.Hero()->SetHeldRetiree(first);
  Frame();
  ASSERT_EQ(tutorial.Step(), 2u);
  EXPECT_TRUE(tutorial.Endline().BoardingEnabled());

  // Step 2: the retiree boards.
  EndPresentation();
  tutorial.Hero()->SetHeldRetiree(nullptr);
  Board({first});
  Frame();
  EXPECT_EQ(tutorial.SavedCount(), 1u);
  Frame();
  ASSERT_EQ(tutorial.Step(), 3u);

  // Step 3 goes on once two have boarded, presentation or not.
  ASSERT_NE(tutorial.Hero()->HeldRetiree(), nullptr);
  tutorial.AddSaved(1);
  Frame();
  ASSERT_EQ(tutorial.Step(), 4u);

  // Step 4: the retiree is sent to the puddle; 6 s later the step is over.
  CRetiree* const walker = tutorial.CurrentRetiree();
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->GetState(), 11);
  EXPECT_FLOAT_EQ(walker->World().m[3][2], 200.0f);
  EndPresentation();
  EXPECT_EQ(walker->GetState(), CRetiree::kHurrying) << "walks ahead to the puddle";
  EXPECT_NEAR(walker->StateTimer(), CTutorialState::kSendTimeLimit, 0.1f);
  // From (40, 200) toward the puddle at (-50, 150).
  EXPECT_NEAR(walker->World().m[2][0], -90.0f / std::hypot(90.0f, 50.0f), 1e-5f);
  EXPECT_NEAR(walker->World().m[2][2], -50.0f / std::hypot(90.0f, 50.0f), 1e-5f);
  RunToStep(5, 6 * 32 + 4);

  EndPresentation();
  RunToStep(6, 4 * 32 + 4);

  // Step 6 waits for an empty line.
  EndPresentation();
  Frames(5);
  EXPECT_EQ(tutorial.Step(), 6u);
  RemoveEveryRetiree();
  Frame();
  ASSERT_EQ(tutorial.Step(), 7u);

  // Step 7: the retiree that went for the pudding, then 3 s.
  CRetiree* const last = tutorial.CurrentRetiree();
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(tutorial.HeroSwitchOn(CTutorialState::kGunOn));
  Frame();
  EXPECT_FALSE(tutorial.Hero()->GunEnabled()) << "no gun while the instructor explains it";
  EXPECT_FALSE(tutorial.Hero()->WalkingEnabled());
  EndPresentation();
  EXPECT_TRUE(tutorial.Hero()->GunEnabled());
  EXPECT_EQ(tutorial.TextLine(0), "Right click to aim the gun and");
  last->SetState(CRetiree::kSeekingFood);
  last->SetState(CRetiree::kHeldInTutorial);
  RunToStep(9, 3 * 32 + 4);
  EXPECT_EQ(tutorial.PromptCode(), 63) << "step 8 led straight on to 9";
  Frame();
  EXPECT_EQ(tutorial.PromptCode(), 9) << "its presentation runs";
  EXPECT_EQ(PostsOf(TableEvent(63)), 1u);

  RunToStep(CTutorialState::kClosingStep, 11 * 32 + 4);
  EXPECT_FALSE(hud.LogoTransitionFinished());
  for (int i = 0; i < 2000 && Top() == &tutorial; ++i) {
    Frame();
  }
  EXPECT_EQ(Top(), &CMainMenuState::GetInstance());
  EXPECT_FALSE(tutorial.IsRunning());
}

TEST_F(TutorialTest, StepThreeRespawnsAfterTenIdleSeconds) {
  StartAtStepOne();
  RemoveEveryRetiree();
  tutorial.SetStep(3);
  CRetiree* const first = tutorial.CurrentRetiree();
  ASSERT_NE(first, nullptr);
  const std::uint32_t firstId = first->GetID();
  // While the retiree stands idle (state 1) the timer stands still.
  first->SetState(CRetiree::kIdle);
  first->SetStateTimer(100.0f);
  EndPresentation();
  Frames(11 * 32);
  EXPECT_EQ(tutorial.IdleTimer(), 0.0f);
  EXPECT_EQ(tutorial.CurrentRetiree(), first);
  // Otherwise, with nobody on the way to the line, it runs.
  first->SetState(CRetiree::kHeldInTutorial);
  Frames(10 * 32);
  EXPECT_EQ(tutorial.CurrentRetiree(), first) << "10 s exactly is not more than 10";
  Frame();
  EXPECT_EQ(tutorial.Step(), 3u);
  // The pool may hand the new one the old one's place: told apart by their IDs.
  ASSERT_EQ(Retirees().size(), 1u) << "the idle one was taken out";
  CRetiree* const second = tutorial.CurrentRetiree();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetID(), firstId);
  EXPECT_EQ(Retirees()[0], second);
  EXPECT_EQ(tutorial.Hero()->HeldRetiree(), second);
  EXPECT_EQ(second->Kind(), CRetiree::kWheeler);
  EXPECT_EQ(tutorial.TimeInStep(), 0.0f);
  EXPECT_EQ(tutorial.IdleTimer(), 0.0f);
}

TEST_F(TutorialTest, StepSevenIsSetUpAgainWhenTheLineEmpties) {
  StartAtStepOne();
  RemoveEveryRetiree();
  tutorial.SetStep(7);
  CRetiree* const first = tutorial.CurrentRetiree();
  ASSERT_NE(first, nullptr);
  Frames(40);
  EXPECT_EQ(LineRecords(), 1u);
  first->Remove();
  EXPECT_EQ(tutorial.CurrentRetiree(), nullptr) << "the removal is seen at once";
  Frame();
  EXPECT_EQ(tutorial.Step(), 7u);
  EXPECT_LT(tutorial.TimeInStep(), 0.05f) << "set up again";
  ASSERT_NE(tutorial.CurrentRetiree(), nullptr);
  EXPECT_EQ(LineRecords(), 1u);
  EXPECT_FLOAT_EQ(tutorial.StepTimer(), 3.0f);
}

// The current retiree leaves the world by another hand (boarded, lost, swept away)
// while its step still has business with it: nothing touches it afterwards.
TEST_F(TutorialTest, TheRetireeRemovedBehindTheTutorialsBack) {
  StartAtStepOne();
  tutorial.SetStep(4);
  CRetiree* const walker = tutorial.CurrentRetiree();
  ASSERT_NE(walker, nullptr);
  GameServices::Registry().DestroyObject(walker);
  EXPECT_EQ(tutorial.CurrentRetiree(), nullptr);
  EndPresentation(); // the send to the puddle finds no retiree
  tutorial.SetStep(5);
  tutorial.SetStep(6);
  EndPresentation();
  // Held by the hero, then gone: the hero lets go too.
  tutorial.SetStep(3);
  CRetiree* const held = tutorial.CurrentRetiree();
  ASSERT_NE(held, nullptr);
  held->Remove();
  EXPECT_EQ(tutorial.CurrentRetiree(), nullptr);
  EXPECT_EQ(tutorial.Hero()->HeldRetiree(), nullptr);
  Frames(3);
  game.ChangeState(&other);
}

struct ReturnCase {
  const char* name;
  std::uint32_t step;
  // Whether the step's presentation has begun when Return comes.
  bool presenting;
  float added;
  std::uint32_t code;
};

class TutorialReturnTest : public TutorialTest, public ::testing::WithParamInterface<ReturnCase> {};

// Return adds the duration of the step the prompt code names and plays that step's
// line: the code is step + 54 before the presentation runs and the step number while it
// does; either way within the ten steps and the codes 54 to 63.
TEST_P(TutorialReturnTest, ReturnStaysWithinTheTenSteps) {
  const ReturnCase& c = GetParam();
  StartAtStepOne();
  tutorial.SetStep(c.step);
  if (c.presenting) {
    Frame();
  }
  soundEngine.calls.clear();
  const float before = tutorial.TimeInStep();
  Feed().Key(plat::keys::Enter, true);
  clock.AdvanceNs(kFrameNs);
  game.Update();
  Feed().Key(plat::keys::Enter, false);
  const float added =
      tutorial.TimeInStep() - before - (c.step == CTutorialState::kClosingStep ? 0.0f : kFrame);
  EXPECT_NEAR(added, c.added + (c.step == CTutorialState::kClosingStep ? kFrame : 0.0f), 1e-3f);
  const std::uint32_t eventId = TutorialSoundEventId(c.code);
  if (eventId != 0) {
    EXPECT_EQ(Posted(eventId), 1u);
  }
  EXPECT_EQ(ObjectsOf(eventId).size(), eventId != 0 ? 1u : 0u);
}

const ReturnCase kReturnCases[] = {
    {"BeforeThePresentation", 2, false, 18.0f, 56},
    {"DuringThePresentation", 5, true, 18.0f, 59},
    {"StepNine", 9, true, 10.0f, 63},
    {"ClosingStep", 10, false, 10.0f, 63},
};
INSTANTIATE_TEST_SUITE_P(Steps, TutorialReturnTest, ::testing::ValuesIn(kReturnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TutorialTest, TheEndOfAStepSoundsOnTheDefaultObject) {
  StartAtStepOne();
  soundEngine.calls.clear();
  Press(plat::keys::Enter);
  Frame();
  ASSERT_TRUE(tutorial.PresentationDone());
  EXPECT_EQ(ObjectsOf(kTutorialPromptEventId), (std::vector<std::uint32_t>{sound.DefaultGameObject()}));
  Frames(3);
  EXPECT_EQ(ObjectsOf(kTutorialPromptEventId).size(), 1u) << "once per presentation";
}

// Volumes the options screen hands the map view while it is on: the silence stays, and
// they are the ones it gives back; with the view off it takes none.
TEST_F(TutorialTest, TheMapViewGivesBackTheVolumesItWasHanded) {
  StartAtStepOne();
  sound.SetVolume(Volume::Effects, 70);
  sound.SetVolume(Volume::Voices, 60);
  EXPECT_FALSE(tutorial.KeepMapViewVolumes(20, 30));
  Press(plat::keys::Tab);
  ASSERT_TRUE(tutorial.MapViewOn());
  EXPECT_TRUE(tutorial.KeepMapViewVolumes(20, 30));
  EXPECT_EQ(sound.GetVolume(Volume::Effects), 0);
  EXPECT_EQ(sound.GetVolume(Volume::Voices), 0);
  Press(plat::keys::Tab);
  EXPECT_EQ(sound.GetVolume(Volume::Effects), 20);
  EXPECT_EQ(sound.GetVolume(Volume::Voices), 30);
}

TEST_F(TutorialTest, TabTwiceRestoresTheVolumesAndTheCamera) {
  StartAtStepOne();
  sound.SetVolume(Volume::Effects, 70);
  sound.SetVolume(Volume::Voices, 60);
  soundEngine.calls.clear();
  Press(plat::keys::Tab);
  EXPECT_TRUE(tutorial.MapViewOn());
  EXPECT_EQ(CCamera::GetInstance().GetMode(), CCamera::kTopDown);
  EXPECT_EQ(sound.GetVolume(Volume::Effects), 0);
  EXPECT_EQ(sound.GetVolume(Volume::Voices), 0);
  std::int32_t effects = 0;
  std::int32_t voices = 0;
  ASSERT_TRUE(tutorial.MapViewVolumes(effects, voices));
  EXPECT_EQ(effects, 70);
  EXPECT_EQ(voices, 60);
  EXPECT_EQ(Posted(TableEvent(CTutorialState::kMapOnEvent)), 1u);
  Press(plat::keys::Tab);
  EXPECT_FALSE(tutorial.MapViewOn());
  EXPECT_EQ(CCamera::GetInstance().GetMode(), CCamera::kFollow);
  EXPECT_EQ(sound.GetVolume(Volume::Effects), 70);
  EXPECT_EQ(sound.GetVolume(Volume::Voices), 60);
  EXPECT_EQ(Posted(TableEvent(CTutorialState::kMapOffEvent)), 1u);
  EXPECT_FALSE(tutorial.MapViewVolumes(effects, voices));
  // With an Alt key held Tab does nothing.
  Feed().Key(plat::keys::LeftAlt, true);
  Press(plat::keys::Tab);
  Feed().Key(plat::keys::LeftAlt, false);
  EXPECT_FALSE(tutorial.MapViewOn());
}

TEST_F(TutorialTest, LeavingInTheMapViewRestoresTheVolumesFirst) {
  StartAtStepOne();
  sound.SetVolume(Volume::Effects, 80);
  sound.SetVolume(Volume::Voices, 40);
  Press(plat::keys::Tab);
  ASSERT_EQ(sound.GetVolume(Volume::Effects), 0);
  game.ChangeState(&other);
  EXPECT_EQ(sound.GetVolume(Volume::Effects), 80);
  EXPECT_EQ(sound.GetVolume(Volume::Voices), 40);
  EXPECT_FALSE(tutorial.MapViewOn());
}

// The options screen opened from the pause menu over the map view starts from the
// volumes the view saved, not its zeros.
TEST_F(TutorialTest, OptionsOverTheMapViewSeeTheSavedVolumes) {
  StartAtStepOne();
  sound.SetVolume(Volume::Effects, 70);
  sound.SetVolume(Volume::Voices, 60);
  Press(plat::keys::Tab);
  ASSERT_TRUE(tutorial.MapViewOn());
  Press(plat::keys::P);
  Press(plat::keys::Down);
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  ASSERT_EQ(Top(), &COptionsMenuState::GetInstance());
  EXPECT_EQ(COptionsMenuState::GetInstance().Current().volumes[2], 70u);
  EXPECT_EQ(COptionsMenuState::GetInstance().Current().volumes[3], 60u);
  EXPECT_TRUE(hud.IsHidden());
  game.ChangeState(&other);
  EXPECT_EQ(sound.GetVolume(Volume::Effects), 70);
  EXPECT_EQ(sound.GetVolume(Volume::Voices), 60);
}

TEST_F(TutorialTest, PauseWaitsForTheOpeningTransition) {
  StartTutorial();
  Frame();
  ASSERT_FALSE(hud.LogoTransitionFinished());
  Press(plat::keys::P);
  EXPECT_EQ(Top(), &tutorial);
  RunOpeningTransition();
  Press(plat::keys::P);
  EXPECT_EQ(Top(), &pause);
}

// Step 1's captions replace each other at 7.5, 13 and 18 s while the instructor talks;
// at 21 s the presentation is over and only the bar and the text stay.
TEST_F(TutorialTest, CaptionsChangeAtTheirTimes) {
  StartAtStepOne();
  struct Mark {
    float time;
    std::size_t caption;
  };
  for (const Mark& mark : {Mark{7.4f, 4}, Mark{7.6f, 5}, Mark{12.9f, 5}, Mark{13.1f, 6}, Mark{18.1f, 7}}) {
    while (tutorial.TimeInStep() < mark.time) {
      Frame();
    }
    for (std::size_t i = 4; i <= 7; ++i) {
      EXPECT_EQ(tutorial.PictureShown(i), i == mark.caption) << "picture " << i << " at " << mark.time;
    }
    EXPECT_NE(tutorial.PictureShown(CTutorialState::kPortrait1),
              tutorial.PictureShown(CTutorialState::kPortrait2))
        << "one portrait at a time";
  }
  while (tutorial.TimeInStep() <= 21.0f) {
    Frame();
  }
  Frame();
  EXPECT_TRUE(tutorial.PresentationDone());
  for (std::size_t i = 1; i < CTutorialState::kPictureCount; ++i) {
    EXPECT_FALSE(tutorial.PictureShown(i)) << "picture " << i;
  }
  EXPECT_TRUE(tutorial.PictureShown(CTutorialState::kBar));
  EXPECT_EQ(tutorial.LastCaption(), 7);
}

TEST_F(TutorialTest, InstructionTextsSplitIntoAtMostFourLines) {
  StartAtStepOne();
  EndPresentation();
  EXPECT_EQ(tutorial.TextLine(2), "");
  EXPECT_TRUE(tutorial.TextShown(3)) << "every line shown, empty or not";
}

// The tutorial's clock (its half hour) runs out like a wave's, behind the HUD the
// tutorial hid at its start: the HUD's last seconds in red and large, and its zeros
// after, stay out of view of the whole tutorial.
struct ClockCase {
  const char* name;
  float remaining;
};

std::ostream& operator<<(std::ostream& out, const ClockCase& c) {
  return out << c.name;
}

class TutorialClockTest : public TutorialTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(TutorialClockTest, TheClockRunningOutStaysBehindTheHiddenHud) {
  StartAtStepOne();
  ASSERT_TRUE(hud.IsHidden());
  *tutorial.WatchedFields().remaining = GetParam().remaining;
  Frames(3);
  for (std::size_t text : {hud::kTimer, hud::kHundredths}) {
    ASSERT_NE(hud.TextRecord(text), nullptr);
    EXPECT_EQ(hud.TextRecord(text)->visible, 0) << "text " << text;
  }
  ASSERT_TRUE(hud.IsHidden());
  EXPECT_EQ(tutorial.Step(), 1u) << "the tutorial goes on as before";
}

INSTANTIATE_TEST_SUITE_P(Tutorial, TutorialClockTest,
                         ::testing::Values(ClockCase{"InItsLastTenSeconds", 9.5f},
                                           ClockCase{"AtItsEleventhSecond", 10.99f},
                                           ClockCase{"RunOut", -4.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// The step the tutorial is left at; the opening is step 0 with its logo transition
// still running.
constexpr std::uint32_t kOpening = 0xFFFFFFFFu;

struct LeaveCase {
  const char* name;
  std::uint32_t step;
  // Whether Return has ended the step's presentation (step 9's leads on to the closing
  // step and its logo transition).
  bool presented;
};

class TutorialLeaveTest : public TutorialTest, public ::testing::WithParamInterface<LeaveCase> {};

// Left at any step, the tutorial takes everything it put into the world with it, and
// it can be entered again and run.
TEST_P(TutorialLeaveTest, LeavesNothingBehindAndRunsAgain) {
  const LeaveCase& c = GetParam();
  if (c.step == kOpening) {
    StartTutorial();
    Frames(3);
    ASSERT_FALSE(hud.LogoTransitionFinished());
  } else {
    StartAtStepOne();
    tutorial.SetStep(c.step);
    Frame();
  }
  if (c.presented) {
    Press(plat::keys::Enter);
    Frames(3);
  }
  ASSERT_EQ(Top(), &tutorial);
  game.ChangeState(&other);
  EXPECT_FALSE(tutorial.IsRunning());
  EXPECT_TRUE(registry.Objects().empty()) << registry.Objects().size() << " objects left";
  EXPECT_TRUE(registry.StaticInstances().empty());
  EXPECT_TRUE(registry.AnimatedInstances().empty());
  EXPECT_TRUE(registry.Sprites().empty()) << registry.Sprites().size() << " sprites left";
  EXPECT_TRUE(registry.Texts().empty()) << registry.Texts().size() << " texts left";
  EXPECT_EQ(tutorial.PropCount(), 0u);
  EXPECT_EQ(tutorial.CurrentRetiree(), nullptr);

  game.ChangeState(&tutorial);
  ASSERT_TRUE(tutorial.IsRunning());
  EXPECT_EQ(tutorial.Step(), 0u);
  RunOpeningTransition();
  RunToStep(1);
  Frames(3);
  EXPECT_NE(tutorial.CurrentRetiree(), nullptr);
}

const LeaveCase kLeaveCases[] = {
    {"Opening", kOpening, false},    {"StepZero", 0, false},        {"StepOne", 1, false},
    {"StepOnePresented", 1, true},   {"StepTwoPresented", 2, true}, {"StepThree", 3, false},
    {"StepThreePresented", 3, true}, {"StepFour", 4, false},        {"StepFourPresented", 4, true},
    {"StepFivePresented", 5, true},  {"StepSixPresented", 6, true}, {"StepSeven", 7, false},
    {"StepSevenPresented", 7, true}, {"StepNine", 9, false},        {"ClosingTransition", 9, true},
};
INSTANTIATE_TEST_SUITE_P(Steps, TutorialLeaveTest, ::testing::ValuesIn(kLeaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
