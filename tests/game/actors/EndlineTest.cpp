#include "engine/sound/SoundEventIds.h"
#include "game/actors/IWaveState.h"
#include "game/actors/WaveStates.h"
#include "game/level/CLevelExit.h"
#include "support/game/PlayTestSupport.h"

namespace quill::test {
namespace {

class EndlineTest : public PlayTest {
protected:
  // Puts the retiree inside the end line's zone (around the line at (0, 0, 50)), `x` to
  // the side of it.
  static void IntoTheZone(CRetiree* retiree, float x = 0.0f) {
    CMatrix& world = retiree->World();
    world.m[3][0] = x;
    world.m[3][1] = 0.0f;
    world.m[3][2] = 50.0f;
  }
  bool InWorld(const CRetiree* retiree) const {
    const auto& objects = registry.Objects();
    return std::find(objects.begin(), objects.end(), retiree) != objects.end();
  }
  const CEndline::Record* RecordOf(const CRetiree* retiree) const {
    for (const CEndline::Record& record : play.Endline().Records()) {
      if (record.retiree == retiree) {
        return &record;
      }
    }
    return nullptr;
  }
};

// Slot points as the level file gives them, and where the line keeps them: a point goes
// before the last one lying less deep, else to the end; then each pair is ordered by x.
struct SlotOrderCase {
  const char* name;
  std::vector<CVector3> added;
  std::vector<CVector3> kept;
};

void PrintTo(const SlotOrderCase& c, std::ostream* os) {
  *os << c.name;
}

class EndlineSlotOrderTest : public EndlineTest, public ::testing::WithParamInterface<SlotOrderCase> {};

TEST_P(EndlineSlotOrderTest, KeepsTheRowsByDepthAndEachPairByX) {
  CEndline line;
  for (const CVector3& point : GetParam().added) {
    line.AddSlotPoint(point);
  }
  std::vector<std::pair<float, float>> kept;
  for (const CVector3& point : line.SlotPoints()) {
    kept.emplace_back(point.x, point.z);
  }
  std::vector<std::pair<float, float>> expected;
  for (const CVector3& point : GetParam().kept) {
    expected.emplace_back(point.x, point.z);
  }
  EXPECT_EQ(kept, expected);
  for (std::size_t slot = 0; slot < expected.size(); ++slot) {
    EXPECT_TRUE(line.IsSlotFree(slot));
  }
  EXPECT_FALSE(line.IsSlotFree(expected.size()));
  const CEndline::Line copy = line.GetLine();
  EXPECT_EQ(copy.points.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, EndlineSlotOrderTest,
    ::testing::Values(SlotOrderCase{"FrontRowFirst",
                                    {{-10, 0, 85}, {10, 0, 85}, {-10, 0, 70}, {10, 0, 70}},
                                    {{-10, 0, 85}, {10, 0, 85}, {-10, 0, 70}, {10, 0, 70}}},
                      SlotOrderCase{"PairsGivenRightToLeft",
                                    {{10, 0, 85}, {-10, 0, 85}, {10, 0, 70}, {-10, 0, 70}},
                                    {{-10, 0, 85}, {10, 0, 85}, {-10, 0, 70}, {10, 0, 70}}},
                      SlotOrderCase{"ADeeperPointGoesBeforeTheLastLessDeep",
                                    {{-10, 0, 70}, {-10, 0, 85}, {10, 0, 85}, {10, 0, 70}},
                                    {{-10, 0, 85}, {10, 0, 85}, {-10, 0, 70}, {10, 0, 70}}},
                      // Given from the back row forward the rows interleave, as the rule has it.
                      SlotOrderCase{"BackRowFirst",
                                    {{-10, 0, 70}, {10, 0, 70}, {-10, 0, 85}, {10, 0, 85}},
                                    {{-10, 0, 70}, {-10, 0, 85}, {10, 0, 85}, {10, 0, 70}}},
                      SlotOrderCase{"OnePoint", {{3, 0, 5}}, {{3, 0, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A group that boards together, its points and how they are shown.
struct ScoreCase {
  const char* name;
  std::vector<std::int32_t> kinds;
  // The wave's "min": the group above it doubles its multiplier.
  std::int32_t min;
  std::uint32_t score;
  const char* shown;
};

void PrintTo(const ScoreCase& c, std::ostream* os) {
  *os << c.name;
}

class EndlineScoreTest : public EndlineTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(EndlineScoreTest, ScoresTheGroupThatBoards) {
  const ScoreCase& c = GetParam();
  WriteWaves({{WaveSpec{c.min, OnPoints(c.kinds.size(), c.kinds)}}});
  WriteLevel(0, Room(c.kinds.size()));
  Start();
  const std::vector<CRetiree*> group = Retirees();
  ASSERT_EQ(group.size(), c.kinds.size());
  Frame();
  Board(group);
  Frame();
  EXPECT_EQ(play.SavedCount(), c.kinds.size());
  EXPECT_EQ(play.Score(), c.score);
  EXPECT_EQ(play.Money(), c.score);
  EXPECT_EQ(Only("flow.ShowScore"), std::vector<std::string>{c.shown});
  for (const CRetiree* retiree : group) {
    EXPECT_EQ(retiree->GetState(), CRetiree::kLeaving);
  }
  EXPECT_EQ(play.Endline().DepartingCount(), static_cast<std::int32_t>(c.kinds.size()));
  ASSERT_NE(play.Endline().ExitDoor(), nullptr);
  EXPECT_TRUE(play.Endline().ExitDoor()->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Groups, EndlineScoreTest,
    ::testing::Values(
        ScoreCase{"OneWaddler", {1}, 1, 1000, "flow.ShowScore 1000 0 0 1 0"},
        ScoreCase{"OneWalker", {2}, 1, 750, "flow.ShowScore 750 0 0 1 0"},
        ScoreCase{"OneWheeler", {3}, 1, 500, "flow.ShowScore 500 0 0 1 0"},
        ScoreCase{"OneWaddlerAboveRequired", {1}, 0, 2000, "flow.ShowScore 2000 0 0 2 1"},
        ScoreCase{"ThreeWaddlers", {1, 1, 1}, 3, 15000, "flow.ShowScore 15000 1 1 5 0"},
        ScoreCase{"ThreeWaddlersAboveRequired", {1, 1, 1}, 2, 30000, "flow.ShowScore 30000 1 1 10 1"},
        ScoreCase{"TwoWalkers", {2, 2}, 2, 6000, "flow.ShowScore 6000 1 2 4 0"},
        ScoreCase{"ThreeWheelers", {3, 3, 3}, 3, 4500, "flow.ShowScore 4500 1 3 3 0"},
        ScoreCase{"MixedPair", {1, 3}, 2, 3000, "flow.ShowScore 3000 1 0 2 0"},
        ScoreCase{"MixedFour", {1, 2, 3, 1}, 4, 16250, "flow.ShowScore 16250 2 0 5 0"},
        ScoreCase{"MixedFive", {1, 2, 3, 1, 2}, 5, 20000, "flow.ShowScore 20000 2 0 5 0"},
        ScoreCase{"MixedSix", {1, 2, 3, 1, 2, 3}, 6, 22500, "flow.ShowScore 22500 2 0 5 0"},
        ScoreCase{"FourWalkers", {2, 2, 2, 2}, 4, 21000, "flow.ShowScore 21000 2 2 7 0"},
        ScoreCase{"MixedSeven", {1, 2, 3, 1, 2, 3, 1}, 7, 5500 * 8, "flow.ShowScore 44000 3 0 8 0"},
        ScoreCase{"MixedTen", {1, 2, 3, 1, 2, 3, 1, 2, 3, 1}, 10, 77500, "flow.ShowScore 77500 4 0 10 0"},
        ScoreCase{"TenWaddlersAboveRequired",
                  {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                  9,
                  260000,
                  "flow.ShowScore 260000 4 1 26 1"},
        ScoreCase{"MixedElevenHasNoCombo",
                  {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2},
                  11,
                  8500,
                  "flow.ShowScore 8500 0 0 1 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndlineTest, ABoardWithNobodyArrivedScoresAndOpensNothing) {
  WriteWaves({{WaveSpec{1, OnPoints(2)}}});
  WriteLevel(0, Room(2));
  Start();
  Frame();
  // One waits at the line but has not said it arrived.
  Retirees()[0]->SetState(CRetiree::kWaitingAtLine);
  CEventSystem::GetInstance()->PostEvent(CEndline::kBoardEvent, 0);
  Frame();
  EXPECT_EQ(play.SavedCount(), 0u);
  EXPECT_EQ(play.Score(), 0u);
  EXPECT_TRUE(Only("flow.ShowScore").empty());
  EXPECT_EQ(play.Endline().DepartingCount(), 0);
  ASSERT_NE(play.Endline().ExitDoor(), nullptr);
  EXPECT_FALSE(play.Endline().ExitDoor()->IsOpen());
}

TEST_F(EndlineTest, ABoardWithoutAnExitDoorScoresAndOpensNothing) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}}});
  tools::LevelGeometryFile level = Room(1);
  std::erase_if(level.placements, [](const auto& placement) { return placement.type == 12; });
  WriteLevel(0, level);
  Start();
  ASSERT_EQ(play.Endline().ExitDoor(), nullptr);
  Frame();
  Board(Retirees());
  Frame();
  EXPECT_EQ(play.Score(), 1000u);
  EXPECT_EQ(play.Endline().DepartingCount(), 1);
}

TEST_F(EndlineTest, ADestroyedExitDoorIsNoEndLinesDoorAnyMore) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  // The tutorial's line holds the same door.
  struct Tutorial final : IWaveState {
    CEndline& Endline() override { return line; }
    CRur* Hero() const override { return nullptr; }
    std::uint32_t SavedCount() const override { return 0; }
    void AddSaved(std::uint32_t) override {}
    CEndline line;
  } tutorial;
  CLevelExit* const door = play.Endline().ExitDoor();
  ASSERT_NE(door, nullptr);
  tutorial.line.SetExitDoor(door);
  SetTutorialWaveState(&tutorial);
  registry.DestroyObject(door);
  EXPECT_EQ(play.Endline().ExitDoor(), nullptr);
  EXPECT_EQ(tutorial.line.ExitDoor(), nullptr);
  SetTutorialWaveState(nullptr);
  Frame();
  Board(Retirees());
  Frame();
  EXPECT_EQ(play.Score(), 1000u) << "scored, with no door to open";
}

TEST_F(EndlineTest, WithTheTutorialOnTopAGroupIsOnlyCounted) {
  WriteWaves({{WaveSpec{2, OnPoints(2)}}});
  WriteLevel(0, Room(2));
  Start();
  struct Tutorial final : IWaveState {
    CEndline& Endline() override { return line; }
    CRur* Hero() const override { return nullptr; }
    std::uint32_t SavedCount() const override { return saved; }
    void AddSaved(std::uint32_t count) override { saved += count; }
    CEndline line;
    std::uint32_t saved = 0;
  } tutorial;
  SetTutorialWaveState(&tutorial);
  RecordingState tutorialState{"Tutorial", log};
  flow.roles[&tutorialState] = Role::Tutorial;
  game.PushState(&tutorialState);
  Board(Retirees());
  Frame();
  EXPECT_EQ(tutorial.saved, 2u);
  EXPECT_EQ(play.SavedCount(), 0u);
  EXPECT_EQ(play.Score(), 0u);
  EXPECT_TRUE(Only("flow.ShowScore").empty());
  game.PopState(&tutorialState);
  SetTutorialWaveState(nullptr);
}

TEST_F(EndlineTest, TheFrontRowGivesUpAfterTenSecondsItsBubbleFadingAtFive) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  CRetiree* const retiree = Retirees()[0];
  IntoTheZone(retiree);
  Frame();
  const CEndline::Record* const record = RecordOf(retiree);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->slot, 0);
  EXPECT_EQ(retiree->GetState(), CRetiree::kHeadingForLine);
  EXPECT_EQ(retiree->TargetPoint().z, play.Endline().SlotPoints()[0].z);
  retiree->SetState(CRetiree::kWaitingAtLine);
  int fadedAt = 0;
  int gaveUpAt = 0;
  for (int frame = 1; frame <= 400 && gaveUpAt == 0; ++frame) {
    Frame();
    if (fadedAt == 0 && retiree->IsBubbleFading()) {
      fadedAt = frame;
    }
    if (retiree->GetState() == CRetiree::kLiningUp) {
      gaveUpAt = frame;
    }
  }
  EXPECT_EQ(fadedAt, 160) << "5 s at 1/32 s a frame";
  EXPECT_EQ(gaveUpAt, 320) << "10 s";
  EXPECT_FALSE(RecordOf(retiree)->arrived);
}

TEST_F(EndlineTest, WithNoFreeSlotANewcomerIsNotCalled) {
  WriteWaves({{WaveSpec{0, OnPoints(3)}}});
  WriteLevel(0, Room(3, 0, 2));
  Start();
  const std::vector<CRetiree*> three = Retirees();
  ASSERT_EQ(three.size(), 3u);
  // Apart, so that none bumps into another.
  IntoTheZone(three[0], -25.0f);
  IntoTheZone(three[1], 0.0f);
  IntoTheZone(three[2], 25.0f);
  Frame();
  std::vector<std::int32_t> slots;
  for (const CRetiree* retiree : three) {
    slots.push_back(RecordOf(retiree)->slot);
  }
  EXPECT_EQ(slots, (std::vector<std::int32_t>{0, 1, -1}));
  EXPECT_EQ(three[2]->GetState(), CRetiree::kWalking);
  EXPECT_FALSE(play.Endline().IsSlotFree(0));
  EXPECT_FALSE(play.Endline().IsSlotFree(1));
}

// Every record goes with its retiree, and frees its slot, the front row's too.
TEST_F(EndlineTest, ARecordGoesWithItsRetireeAndFreesItsSlot) {
  WriteWaves({{WaveSpec{0, OnPoints(3)}}});
  WriteLevel(0, Room(3, 0, 4));
  Start();
  const std::vector<CRetiree*> three = Retirees();
  EXPECT_EQ(play.Endline().Records().size(), 3u);
  for (CRetiree* retiree : three) {
    IntoTheZone(retiree);
  }
  Frame();
  ASSERT_EQ(RecordOf(three[1])->slot, 1);
  three[1]->Remove();
  EXPECT_EQ(play.Endline().Records().size(), 2u);
  EXPECT_EQ(RecordOf(three[1]), nullptr);
  EXPECT_TRUE(play.Endline().IsSlotFree(1));
  EXPECT_EQ(play.LiveCount(), 2u);
  // Taken out by the registry without Remove: the record still goes.
  registry.DestroyObject(three[0]);
  EXPECT_EQ(play.Endline().Records().size(), 1u);
  EXPECT_TRUE(play.Endline().IsSlotFree(0));
  // The line's own remove event for one already gone changes nothing.
  CEventSystem::GetInstance()->PostEvent(CEndline::kRemoveEvent, reinterpret_cast<std::uintptr_t>(three[0]));
  Frame();
  EXPECT_EQ(play.Endline().Records().size(), 1u);
}

// A retiree that event 14 names, made elsewhere than in play: on the main menu's
// backdrop (it joined no line), or in the tutorial (it joined the tutorial's).
struct ForeignCase {
  const char* name;
  bool tutorials;
  // Whether play's line takes a record of it.
  bool recorded;
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
  *os << c.name;
}

class EndlineForeignRetireeTest : public EndlineTest, public ::testing::WithParamInterface<ForeignCase> {};

// No record outlives its retiree: the line called it and read its state every frame
// after its memory went back.
TEST_P(EndlineForeignRetireeTest, NoRecordOutlivesTheRetireeEvent14Named) {
  const ForeignCase& c = GetParam();
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  struct Tutorial final : IWaveState {
    CEndline& Endline() override { return line; }
    CRur* Hero() const override { return nullptr; }
    std::uint32_t SavedCount() const override { return 0; }
    void AddSaved(std::uint32_t) override {}
    CEndline line;
  } tutorial;
  RecordingState tutorialState{"Tutorial", log};
  if (c.tutorials) {
    SetTutorialWaveState(&tutorial);
    flow.roles[&tutorialState] = Role::Tutorial;
    game.PushState(&tutorialState);
  }
  CMatrix world;
  world.SetIdentity();
  world.m[3][2] = 50.0f;
  CRetiree* const stranger = CRetiree::Create(CRetiree::kWaddler, false, !c.tutorials, world);
  ASSERT_NE(stranger, nullptr);
  registry.AddObject(stranger);
  if (c.tutorials) {
    game.PopState(&tutorialState);
    ASSERT_EQ(tutorial.line.Records().size(), 1u);
  }
  CEventSystem::GetInstance()->PostEvent(CEndline::kAddEvent, reinterpret_cast<std::uintptr_t>(stranger));
  Frame();
  EXPECT_EQ(RecordOf(stranger) != nullptr, c.recorded);
  registry.DestroyObject(stranger);
  EXPECT_EQ(RecordOf(stranger), nullptr);
  EXPECT_EQ(play.Endline().Records().size(), 1u);
  EXPECT_TRUE(tutorial.line.Records().empty());
  Frame();
  SetTutorialWaveState(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Makers, EndlineForeignRetireeTest,
                         ::testing::Values(ForeignCase{"OnTheMainMenu", false, true},
                                           ForeignCase{"InTheTutorial", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Events 14, 16 and 19 as the retirees post them.
TEST_F(EndlineTest, TheLinesEventsAddARecordOnceAndReleaseASlot) {
  WriteWaves({{WaveSpec{0, OnPoints(2)}}});
  WriteLevel(0, Room(2, 0, 4));
  Start();
  const std::vector<CRetiree*> two = Retirees();
  ASSERT_EQ(play.Endline().Records().size(), 2u);
  CEventSystem* const events = CEventSystem::GetInstance();
  // A second add of one with a record, and an add naming no retiree in the world.
  CRetiree stranger(1, true, true, CMatrix());
  events->PostEvent(CEndline::kAddEvent, reinterpret_cast<std::uintptr_t>(two[0]));
  events->PostEvent(CEndline::kAddEvent, reinterpret_cast<std::uintptr_t>(&stranger));
  events->PostEvent(CEndline::kLoadEvent, 0);
  for (CRetiree* retiree : two) {
    IntoTheZone(retiree);
  }
  Frame();
  EXPECT_EQ(play.Endline().Records().size(), 2u);
  EXPECT_EQ(RecordOf(&stranger), nullptr);
  ASSERT_EQ(RecordOf(two[0])->slot, 0);
  events->PostEvent(CEndline::kArrivedEvent, reinterpret_cast<std::uintptr_t>(two[0]));
  Frame();
  EXPECT_TRUE(RecordOf(two[0])->arrived);
  // Out of the zone first, so that the line step does not call it back at once.
  two[0]->World().m[3][2] = -70.0f;
  events->PostEvent(CEndline::kReleaseEvent, reinterpret_cast<std::uintptr_t>(two[0]));
  Frame();
  const CEndline::Record* const released = RecordOf(two[0]);
  ASSERT_NE(released, nullptr);
  EXPECT_EQ(released->slot, -1);
  EXPECT_EQ(released->previousSlot, 0);
  EXPECT_FALSE(released->arrived);
  EXPECT_TRUE(play.Endline().IsSlotFree(0));
}

TEST_F(EndlineTest, TheQueueMovesUpIntoAFreedRowAhead) {
  WriteWaves({{WaveSpec{0, OnPoints(3)}}});
  WriteLevel(0, Room(3, 0, 4));
  Start();
  const std::vector<CRetiree*> three = Retirees();
  for (CRetiree* retiree : three) {
    IntoTheZone(retiree);
  }
  Frame();
  ASSERT_EQ(RecordOf(three[2])->slot, 2);
  three[0]->Remove();
  Frame();
  EXPECT_EQ(RecordOf(three[2])->slot, 0);
  EXPECT_EQ(RecordOf(three[2])->previousSlot, 2);
  EXPECT_TRUE(play.Endline().IsSlotFree(2));
  EXPECT_EQ(three[2]->GetState(), CRetiree::kHeadingForLine);
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// What stands just beside the end line's zone and takes a retiree out of the world: a
// shocking hazard, or the armour suit. A retiree at the zone's edge walks into it and
// is lost a moment later; the line does not call it to a slot out of that state (to
// walk off and board still tinted by the shock's flashes, never counted lost, or to
// vanish on its way to the slot), and its slot stays free.
struct TakenOutCase {
  const char* name;
  std::int32_t placement;
  // Where it stands beside the zone (which ends at x = 30), within reach of x = 30.
  float x;
  std::int32_t state;
};

void PrintTo(const TakenOutCase& c, std::ostream* os) {
  *os << c.name;
}

class EndlineTakenOutTest : public EndlineTest, public ::testing::WithParamInterface<TakenOutCase> {};

TEST_P(EndlineTakenOutTest, ARetireeTakenOutInTheZoneIsNotCalledAndIsLost) {
  WriteWaves({{WaveSpec{0, OnPoints(2)}}});
  tools::LevelGeometryFile level = Room(2);
  level.placements.push_back(PlacedAt(GetParam().placement, GetParam().x, 50.0f));
  WriteLevel(0, level);
  Start();
  const std::vector<CRetiree*> two = Retirees();
  ASSERT_EQ(two.size(), 2u);
  CRetiree* const taken = two[0];
  IntoTheZone(taken, 30.0f);
  Frame();
  ASSERT_TRUE(InWorld(taken));
  EXPECT_EQ(taken->GetState(), GetParam().state);
  EXPECT_EQ(RecordOf(taken)->slot, -1);
  EXPECT_TRUE(play.Endline().IsSlotFree(0));
  for (int i = 0; i < 4 * 32 && InWorld(taken); ++i) {
    ASSERT_EQ(taken->GetState(), GetParam().state);
    Frame();
  }
  EXPECT_FALSE(InWorld(taken));
  EXPECT_EQ(play.LostCount(), 1);
  EXPECT_EQ(play.LiveCount(), 1u);
  EXPECT_EQ(play.SavedCount(), 0u);
  EXPECT_TRUE(play.Endline().IsSlotFree(0));
}

INSTANTIATE_TEST_SUITE_P(Takers, EndlineTakenOutTest,
                         ::testing::Values(TakenOutCase{"ShockingHazard", 16, 40.0f, CRetiree::kElectrocuted},
                                           TakenOutCase{"ArmourSuit", 52, 45.0f, CRetiree::kStruck}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// A puddle just beside the end line's zone dazes a retiree at the zone's edge, and the
// line calls it to a slot at once. It leaves its dizziness there, not by the end of its
// spin: its dizzy sound ends with it, and the next puddle it meets dazes it aloud again.
TEST_F(EndlineTest, ADizzyRetireeTheLineCallsEndsItsDizzySound) {
  WriteWaves({{WaveSpec{0, OnPoints(2)}}});
  tools::LevelGeometryFile level = Room(2);
  level.placements.push_back(PlacedAt(8, 40.0f, 50.0f));
  WriteLevel(0, level);
  Start();
  CRetiree* const dazed = Retirees()[0];
  const std::uint32_t dizzySound = kSoundEventIds[80];
  const std::size_t started = Posted(dizzySound);
  const std::size_t ended = Posted(CRetiree::kStunEndSound);
  IntoTheZone(dazed, 30.0f);
  Frame();
  ASSERT_EQ(dazed->PreviousState(), CRetiree::kDizzy) << "dazed by the puddle, then called";
  ASSERT_EQ(dazed->GetState(), CRetiree::kHeadingForLine);
  EXPECT_EQ(Posted(dizzySound) - started, 1u);
  EXPECT_EQ(Posted(CRetiree::kStunEndSound) - ended, 1u) << "its dizzy sound ends as it is called";
  EXPECT_FALSE(dazed->StunSoundFlag());

  dazed->SetState(CRetiree::kDizzy);
  EXPECT_EQ(Posted(dizzySound) - started, 2u) << "dazed again, aloud";
  EXPECT_TRUE(dazed->StunSoundFlag());
}

} // namespace
} // namespace quill::test
