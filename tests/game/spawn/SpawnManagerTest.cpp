#include "engine/base/CPoolDeleter.h"
#include "engine/core/LuaHost.h"
#include "game/level/CDecal.h"
#include "game/level/CLevelEntrance.h"
#include "platform/system/Random.h"
#include "support/game/PlayTestSupport.h"
#include "support/game/PoolUse.h"

#include <cmath>
#include <limits>
#include <set>

namespace quill::test {
namespace {

class SpawnManagerTest : public PlayTest {
protected:
  // Frames until the spawn timer reaches the door interval, from the countdown's end.
  static constexpr int kFramesPerDoor = 96;

  static CVector3 PositionOf(const CRetiree* retiree) {
    const CMatrix& m = retiree->World();
    return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  }
};

TEST_F(SpawnManagerTest, DoorsLetOneInEveryThreeSecondsAndWaitWhileTheDoorIsOpen) {
  WriteWaves({{WaveSpec{0, {Retiree{0, 1}, Retiree{0, 2}, Retiree{0, 3}}}}});
  WriteLevel(0, Room(0, 1));
  Start();
  EXPECT_EQ(play.LiveCount(), 3u);
  ASSERT_EQ(spawn.Entrances().size(), 1u);
  CLevelEntrance* const door = spawn.Entrances()[0];
  RunCountdown();
  Frames(kFramesPerDoor - 1);
  EXPECT_TRUE(Retirees().empty());
  Frame();
  ASSERT_EQ(Retirees().size(), 1u);
  EXPECT_EQ(Retirees()[0]->Kind(), 1);
  EXPECT_EQ(Retirees()[0]->GetState(), CRetiree::kEntering);
  EXPECT_TRUE(door->IsOpen());
  EXPECT_EQ(spawn.NextEntry(), 1);

  // The next is due while the door is held open: it waits until the door has shut.
  Frames(kFramesPerDoor - 1);
  door->Open();
  int waited = 0;
  while (Retirees().size() == 1u && waited < 100) {
    Frame();
    ++waited;
  }
  EXPECT_EQ(waited, 32) << "the door's open time at 1/32 s a frame";
  ASSERT_EQ(Retirees().size(), 2u);
  EXPECT_EQ(spawn.SpawnTimer(), 0.0f);
  Frames(kFramesPerDoor);
  EXPECT_EQ(Retirees().size(), 3u);
  EXPECT_TRUE(spawn.IsDone());
  Frames(kFramesPerDoor);
  EXPECT_EQ(Retirees().size(), 3u) << "the wave's door retirees are all in";
}

// Entries (0, 0, 1) on a level of two doors: each comes in by its own door, three
// seconds after the one before; the second finds door 0 shut again by then.
TEST_F(SpawnManagerTest, DoorEntriesComeInByTheirOwnDoorsThreeSecondsApart) {
  WriteWaves({{WaveSpec{0, {Retiree{0, 1}, Retiree{0, 2}, Retiree{1, 3}}}}});
  WriteLevel(0, Room(0, 2));
  Start();
  EXPECT_EQ(play.LiveCount(), 3u);
  ASSERT_EQ(spawn.Entrances().size(), 2u);
  const CVector3 door[2] = {spawn.Entrances()[0]->GetPosition(), spawn.Entrances()[1]->GetPosition()};
  ASSERT_NE(door[0].x, door[1].x);
  RunCountdown();
  // The frame each one came in on, counted from the countdown's end, and where it stood
  // then: retirees walk off once they are in.
  std::vector<int> cameAt;
  std::vector<CVector3> cameIn;
  for (int frame = 1; frame <= 4 * kFramesPerDoor && cameAt.size() < 3; ++frame) {
    Frame();
    if (Retirees().size() > cameAt.size()) {
      cameAt.push_back(frame);
      cameIn.push_back(PositionOf(Retirees().back()));
    }
  }
  EXPECT_EQ(cameAt, (std::vector<int>{kFramesPerDoor, 2 * kFramesPerDoor, 3 * kFramesPerDoor}));
  const std::vector<CRetiree*> in = Retirees();
  ASSERT_EQ(in.size(), 3u);
  const std::int32_t kinds[3] = {1, 2, 3};
  const int doors[3] = {0, 0, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(in[i]->Kind(), kinds[i]);
    EXPECT_EQ(cameIn[i].x, door[doors[i]].x) << "retiree " << i;
    // A door of type 11 leaves it unturned, stepped back by its radius.
    EXPECT_FLOAT_EQ(cameIn[i].z, door[doors[i]].z - CRetiree::CollisionRadiusOf(kinds[i])) << "retiree " << i;
  }
  EXPECT_TRUE(spawn.IsDone());
  EXPECT_EQ(spawn.NextEntry(), 0);
}

// An entrance past the level's doors lets nobody in and is not counted as one to come,
// so that the wave can end before its time.
TEST_F(SpawnManagerTest, AnEntrancePastTheDoorsIsNotCountedAndTheWaveEnds) {
  WriteWaves({{WaveSpec{1, {Retiree{0, 1}, Retiree{3, 2}}}, WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(0, 1));
  Start();
  EXPECT_EQ(spawn.GetWaveRetireeCount(), 1u);
  EXPECT_EQ(play.LiveCount(), 1u);
  RunCountdown();
  Frames(kFramesPerDoor);
  ASSERT_EQ(Retirees().size(), 1u);
  Board(Retirees());
  Frame();
  EXPECT_EQ(play.SavedCount(), 1u);
  Frames(kFramesPerDoor);
  EXPECT_TRUE(spawn.IsDone());
  EXPECT_EQ(Retirees().size(), 1u);
  Retirees()[0]->Remove();
  Frame();
  EXPECT_EQ(FollowUps(), std::vector<std::string>{"Pass"}) << "well before the wave's 60 s";
}

// How a door of each entrance type turns and steps back the retiree it lets in.
struct TurnCase {
  const char* name;
  std::int32_t entranceType;
  bool turns;
  float degrees;
};

void PrintTo(const TurnCase& c, std::ostream* os) {
  *os << c.name;
}

class SpawnDoorTurnTest : public SpawnManagerTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(SpawnDoorTurnTest, TurnsTheNewcomerAndStepsItBackByItsRadius) {
  const TurnCase& c = GetParam();
  WriteWaves({{WaveSpec{0, {Retiree{-1, 1}, Retiree{0, 2}}}}});
  WriteLevel(0, Room(1));
  Start();
  auto* const door = PoolNew<CLevelEntrance>(c.entranceType);
  ASSERT_NE(door, nullptr);
  door->GetRenderInstance()->world.m[3][0] = 20.0f;
  door->GetRenderInstance()->world.m[3][2] = -30.0f;
  spawn.AddEntrance(door);
  const std::size_t before = Retirees().size();
  spawn.Update(CSpawnManager::kDoorInterval);
  ASSERT_EQ(Retirees().size(), before + 1);
  const CRetiree* const newcomer = Retirees().back();
  EXPECT_EQ(newcomer->Kind(), 2);
  CMatrix expected;
  expected.SetIdentity();
  if (c.turns) {
    expected.RotateYDegrees(c.degrees);
  }
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      EXPECT_NEAR(newcomer->World().m[row][col], expected.m[row][col], 1e-5f) << row << "," << col;
    }
  }
  const CVector3 at = PositionOf(newcomer);
  const float dx = at.x - 20.0f;
  const float dz = at.z + 30.0f;
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), c.turns ? CRetiree::CollisionRadiusOf(2) : 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Types, SpawnDoorTurnTest,
                         ::testing::Values(TurnCase{"Straight11", 11, true, 0.0f},
                                           TurnCase{"Quarter15", 15, true, 90.0f},
                                           TurnCase{"Half20", 20, true, 180.0f},
                                           TurnCase{"BackQuarter21", 21, true, -90.0f},
                                           TurnCase{"OtherType", 7, false, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpawnManagerTest, FiveEntriesOfOnePointTakeTheThreePointsOnce) {
  plat::SRand(7);
  WriteWaves({{WaveSpec{0, std::vector<Retiree>(5, Retiree{-1, 2})}}});
  WriteLevel(0, Room(3));
  Start();
  EXPECT_EQ(spawn.GetWaveRetireeCount(), 3u);
  EXPECT_EQ(play.LiveCount(), 3u);
  const std::vector<CRetiree*> placed = Retirees();
  ASSERT_EQ(placed.size(), 3u);
  // The first asks for point 1 and finds it free; the others draw free points.
  EXPECT_EQ(PositionOf(placed[0]).x, spawn.SpawnPoints()[0].position.x);
  EXPECT_EQ(PositionOf(placed[0]).z, spawn.SpawnPoints()[0].position.z);
  std::set<std::pair<float, float>> spots;
  for (const CRetiree* retiree : placed) {
    spots.insert({PositionOf(retiree).x, PositionOf(retiree).z});
  }
  std::set<std::pair<float, float>> points;
  for (const CSpawnManager::SpawnPoint& point : spawn.SpawnPoints()) {
    points.insert({point.position.x, point.position.z});
    EXPECT_FALSE(point.taken) << "free again for the next wave";
  }
  EXPECT_EQ(spots, points);
}

// The spawn points counted are those of the level played, whichever level was loaded
// when the table was read.
TEST_F(SpawnManagerTest, ThePointsOfTheLevelPlayedCapTheCount) {
  WriteWaves({{WaveSpec{0, OnPoints(3)}}, {WaveSpec{0, OnPoints(3)}}});
  WriteLevel(0, Room(4));
  WriteLevel(1, Room(1));
  Start();
  EXPECT_EQ(play.LiveCount(), 3u);
  int result = 0;
  ASSERT_TRUE(CallLuaFunction("CSwitchLevel", "DD-I", 1.0, 0.0, &result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(spawn.SpawnPoints().size(), 1u);
  EXPECT_EQ(spawn.GetWaveRetireeCount(), 1u);
  EXPECT_EQ(play.LiveCount(), 1u);
  EXPECT_EQ(Retirees().size(), 1u);
}

// Spawn-point retirees the pool has no room for are not counted as ones to come.
TEST_F(SpawnManagerTest, RetireesThePoolCannotHoldAreNotCounted) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  WriteWaves({{WaveSpec{0, OnPoints(2)}}});
  WriteLevel(0, Room(2));
  Start();
  ASSERT_EQ(spawn.GetWaveRetireeCount(), 2u);
  for (CRetiree* retiree : Retirees()) {
    retiree->Remove();
  }
  {
    const PoolFiller full(0);
    spawn.StartWave(0, 0);
    spawn.PrepareWave();
    EXPECT_TRUE(Retirees().empty());
    EXPECT_EQ(spawn.GetWaveRetireeCount(), 0u);
  }
  spawn.StartWave(0, 0);
  spawn.PrepareWave();
  EXPECT_EQ(spawn.GetWaveRetireeCount(), 2u);
  EXPECT_EQ(Retirees().size(), 2u);
}

// Retirees placed while the pool is nearly full: a retiree is made, or not, or made with
// no room left for the registry's list to grow and keep it. The game goes on either way,
// and only the retirees in the world are counted as ones to come.
struct NoRoomCase {
  const char* name;
  bool door; // through the level's door, else on its spawn point
};

void PrintTo(const NoRoomCase& c, std::ostream* os) {
  *os << c.name;
}

class NoRoomToKeepTest : public SpawnManagerTest, public ::testing::WithParamInterface<NoRoomCase> {};

TEST_P(NoRoomToKeepTest, ARetireeTheRegistryCannotKeepIsNotCounted) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  const bool door = GetParam().door;
  WriteWaves({{WaveSpec{0, {Retiree{door ? 0 : -1, 1}}}}});
  WriteLevel(0, Room(door ? 0 : 1, door ? 1 : 0));
  Start();
  RunCountdown();
  for (CRetiree* retiree : Retirees()) {
    retiree->Remove();
  }
  // The registry's list full to a capacity whose doubling takes more room than a
  // retiree, so that the list has to grow to keep one.
  while (registry.Objects().capacity() < 4096 || registry.Objects().size() < registry.Objects().capacity()) {
    registry.AddObject(PoolNew<CDecal>());
  }
  int kept = 0;
  int lost = 0;
  std::string miscounted;
  for (std::uint32_t spare = 0; spare <= 160 * 1024; spare += 1024) {
    std::size_t counted = 0;
    if (door) {
      play.LoadWave(0, false, true);      // one to come through the door
      spawn.Entrances()[0]->Update(2.0f); // the door shut again
      const PoolWithRoom room(spare);
      ASSERT_NO_THROW(spawn.Update(CSpawnManager::kDoorInterval)) << spare << " bytes spare";
      counted = play.LiveCount();
    } else {
      const PoolWithRoom room(spare);
      spawn.StartWave(0, 0);
      ASSERT_NO_THROW(spawn.PrepareWave()) << spare << " bytes spare";
      counted = spawn.GetWaveRetireeCount();
    }
    const std::size_t made = Retirees().size();
    (made > 0 ? kept : lost) += 1;
    if (made != counted && miscounted.empty()) {
      miscounted = std::to_string(made) + " in the world, " + std::to_string(counted) +
                   " counted, with room for " + std::to_string(spare) + " bytes";
    }
    for (CRetiree* retiree : Retirees()) {
      retiree->Remove();
    }
  }
  EXPECT_EQ(miscounted, "");
  EXPECT_GT(kept, 0);
  EXPECT_GT(lost, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoRoomToKeepTest,
                         ::testing::Values(NoRoomCase{"OnASpawnPoint", false},
                                           NoRoomCase{"ThroughADoor", true}),
                         [](const ::testing::TestParamInfo<NoRoomCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SpawnManagerTest, TheLiveCountNeverWrapsBelowZero) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  play.RetireeRemoved();
  EXPECT_EQ(play.LiveCount(), 0u);
  play.RetireeRemoved();
  EXPECT_EQ(play.LiveCount(), 0u);
}

TEST_F(SpawnManagerTest, ReadingTheTableTwiceReadsItAfresh) {
  WriteWaves({{WaveSpec{0, OnPoints(2)}, WaveSpec{0, OnPoints(1)}}});
  spawn.Init();
  spawn.Init();
  EXPECT_EQ(spawn.LevelCount(), 1);
  EXPECT_EQ(spawn.WaveCount(0), 2);
  EXPECT_EQ(spawn.Table().spawnPoints[0][0].entries.size(), 2u);
  EXPECT_EQ(spawn.CurrentLevel(), -1);
  WriteWaves({{WaveSpec{0, OnPoints(2)}}, {}});
  spawn.Init();
  EXPECT_EQ(spawn.LevelCount(), 2);
  EXPECT_EQ(spawn.WaveCount(0), 1);
  std::filesystem::remove(dir.Path() / "Resources/Scripts/Spawn.xml");
  spawn.Init();
  EXPECT_EQ(spawn.LevelCount(), 0);
  EXPECT_EQ(spawn.GetWaveRetireeCount(), 0u);
}

// "CSpawnRetiree" as a script calls it: type, x, y, z. A place that is no finite float
// (one past a float's range included) places nothing.
struct ScriptCase {
  const char* name;
  double type, x, y, z;
  std::int32_t kind; // 0: nothing spawns
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.name;
}

class SpawnScriptTest : public SpawnManagerTest, public ::testing::WithParamInterface<ScriptCase> {};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_P(SpawnScriptTest, SpawnsAWalkingRetireeOfAKindThatExists) {
  const ScriptCase& c = GetParam();
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  const std::size_t before = Retirees().size();
  ASSERT_TRUE(CallLuaFunction("CSpawnRetiree", "DDDD-", c.type, c.x, c.y, c.z));
  if (c.kind == 0) {
    EXPECT_EQ(Retirees().size(), before);
    return;
  }
  ASSERT_EQ(Retirees().size(), before + 1);
  const CRetiree* const made = Retirees().back();
  EXPECT_EQ(made->Kind(), c.kind);
  EXPECT_EQ(made->GetState(), CRetiree::kWalking);
  EXPECT_EQ(PositionOf(made).x, static_cast<float>(c.x));
  EXPECT_EQ(PositionOf(made).z, static_cast<float>(c.z));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SpawnScriptTest,
    ::testing::Values(ScriptCase{"Walker", 2, 10, 0, 20, 2}, ScriptCase{"FractionTruncated", 3.9, 1, 2, 3, 3},
                      ScriptCase{"KindZero", 0, 0, 0, 0, 0}, ScriptCase{"KindFour", 4, 0, 0, 0, 0},
                      ScriptCase{"KindNegative", -1, 0, 0, 0, 0},
                      ScriptCase{"KindNotANumber", kNaN, 0, 0, 0, 0},
                      ScriptCase{"KindInfinite", kInf, 0, 0, 0, 0},
                      ScriptCase{"XNotANumber", 1, kNaN, 0, 0, 0}, ScriptCase{"ZInfinite", 1, 0, 0, -kInf, 0},
                      ScriptCase{"XPastTheFloats", 1, 1e300, 0, 0, 0},
                      ScriptCase{"YPastTheFloats", 1, 0, -1e39, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpawnManagerTest, TheScriptsRetireeByTheHeroStandsAheadOfItAndNeedsAHero) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  const std::size_t before = Retirees().size();
  ASSERT_TRUE(CallLuaFunction("CSpawnRetireeByRur", "D-", 1.0));
  ASSERT_EQ(Retirees().size(), before + 1);
  const CMatrix& hero = play.Hero()->World();
  const CVector3 at = PositionOf(Retirees().back());
  EXPECT_FLOAT_EQ(at.x, hero.m[3][0] + CSpawnManager::kInFrontOfHero * hero.m[2][0]);
  EXPECT_FLOAT_EQ(at.z, hero.m[3][2] + CSpawnManager::kInFrontOfHero * hero.m[2][2]);
  ASSERT_TRUE(CallLuaFunction("CSpawnRetireeByRur", "D-", 7.0));
  EXPECT_EQ(Retirees().size(), before + 1) << "no such kind";
  ASSERT_TRUE(CallLuaFunction("CSpawnRetireeByRur", "D-", 3.0));
  ASSERT_EQ(Retirees().size(), before + 2);
  EXPECT_EQ(Retirees().back()->Kind(), CRetiree::kWheeler);
  EXPECT_EQ(Retirees().back()->GetState(), CRetiree::kWalking);
  EXPECT_FLOAT_EQ(PositionOf(Retirees().back()).z, at.z);
  game.ChangeState(&other);
  ASSERT_EQ(play.Hero(), nullptr);
  ASSERT_TRUE(CallLuaFunction("CSpawnRetireeByRur", "D-", 1.0));
  EXPECT_TRUE(Retirees().empty()) << "no hero: nothing spawns";
}

// A retiree a script makes during a wave is no retiree of the wave: its leaving the
// world, lost or saved, leaves the wave's count of those still to save as it was.
struct ScriptedLeavesCase {
  const char* name;
  const char* command;
  bool saved;
};

void PrintTo(const ScriptedLeavesCase& c, std::ostream* os) {
  *os << c.name;
}

class ScriptedRetireeLeavesTest : public SpawnManagerTest,
                                  public ::testing::WithParamInterface<ScriptedLeavesCase> {};

TEST_P(ScriptedRetireeLeavesTest, TheWavesLiveCountStaysAndTheWaveGoesOn) {
  const ScriptedLeavesCase& c = GetParam();
  WriteWaves({{WaveSpec{2, OnPoints(2)}}});
  WriteLevel(0, Room(2));
  Start();
  RunCountdown();
  ASSERT_EQ(play.LiveCount(), 2u);
  const std::vector<CRetiree*> wave = Retirees();
  if (std::string(c.command) == "CSpawnRetiree") {
    ASSERT_TRUE(CallLuaFunction("CSpawnRetiree", "DDDD-", 1.0, 0.0, 0.0, 20.0));
  } else {
    ASSERT_TRUE(CallLuaFunction(c.command, "D-", 1.0));
  }
  ASSERT_EQ(Retirees().size(), wave.size() + 1);
  CRetiree* const scripted = Retirees().back();
  if (c.saved) {
    Board({scripted});
    Frame();
    ASSERT_EQ(play.SavedCount(), 1u);
  }
  scripted->Remove();
  Frame();
  EXPECT_EQ(play.LiveCount(), 2u);
  EXPECT_EQ(game.TopState(), &play) << "both of the wave's retirees are still there to save";
  EXPECT_TRUE(FollowUps().empty());
  for (CRetiree* const retiree : wave) {
    retiree->Remove();
  }
  Frame();
  EXPECT_EQ(play.LiveCount(), 0u);
  EXPECT_EQ(FollowUps(), (std::vector<std::string>{"Fail"})) << "the wave's own are gone, none saved";
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptedRetireeLeavesTest,
                         ::testing::Values(ScriptedLeavesCase{"PlacedLost", "CSpawnRetiree", false},
                                           ScriptedLeavesCase{"PlacedSaved", "CSpawnRetiree", true},
                                           ScriptedLeavesCase{"ByTheHeroLost", "CSpawnRetireeByRur", false},
                                           ScriptedLeavesCase{"HeldLost", "CSpawnGrabbed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpawnManagerTest, AManagerThatGoesLeavesTheDoorsToTheRegistry) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1, 2));
  Start();
  {
    CSpawnManager own;
    for (CLevelEntrance* door : spawn.Entrances()) {
      own.AddEntrance(door);
    }
    EXPECT_EQ(own.Entrances().size(), 2u);
  }
  std::size_t doors = 0;
  for (const IGameObject* object : registry.Objects()) {
    doors += object->GetType() == GameObjectType::LevelEntrance ? 1 : 0;
  }
  EXPECT_EQ(doors, 2u);
  // A door the registry destroys leaves the manager's list.
  registry.DestroyObject(spawn.Entrances()[0]);
  EXPECT_EQ(spawn.Entrances().size(), 1u);
}

} // namespace
} // namespace quill::test
