#include "support/game/PlayTestSupport.h"

#include "engine/base/FileNotice.h"
#include "game/level/CLevelCollision.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace quill::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kGreatest = std::numeric_limits<float>::max();

bool Finite(const CVector3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool AtOrigin(const CVector3& p) {
  return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
}

// Whether a note on standard error names the file and says the words.
bool Noted(const std::string& file, const std::string& words) {
  const std::vector<std::string> notes = NotedUnusableFiles();
  return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) {
    return n.find(file) != std::string::npos && n.find(words) != std::string::npos;
  });
}

// The play of a room whose walls stand 10 thick from -110 to 110.
class OddLevelPlay : public PlayTest {
protected:
  // Plays up to `frames` frames while the play state is on top; fails at the first
  // frame that finds a retiree outside the room's inner square (`what` says how it left).
  ::testing::AssertionResult RetireesStayInTheRoom(int frames, const char* what) {
    for (int i = 0; i < frames && game.TopState() == &play; ++i) {
      Frame();
      for (CRetiree* retiree : Retirees()) {
        const CVector3 p = retiree->Position();
        if (!(std::fabs(p.x) < 100.0f && std::fabs(p.z) < 100.0f)) {
          return ::testing::AssertionFailure()
                 << "frame " << i << ": a retiree at (" << p.x << ", " << p.z << ") " << what;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  // Whether the quadtree finds the room's south wall from inside the room.
  static bool SouthWallFound() {
    PoolVector<CollisionBox> found;
    return CLevelCollision::GetInstance()->QuadTree().QueryBoxes(
        CollisionBox{CVector3(-5, 0, -105), CVector3(5, 10, -95)}, found);
  }
};

// A level that loads cleanly but holds one placement whose matrix is not numbers: the
// game must leave that placement out rather than put a hero, a retiree, a door or a
// point of the end line at NaN, from where it spreads into the camera, the sound
// positions and every retiree that walks towards it.
struct SpoiltPlacementCase {
  const char* name;
  std::int32_t type;
  int row;
  int column;
  float value;
};

void PrintTo(const SpoiltPlacementCase& c, std::ostream* os) {
  *os << c.name;
}

class SpoiltPlacementTest : public OddLevelPlay, public ::testing::WithParamInterface<SpoiltPlacementCase> {};

TEST_P(SpoiltPlacementTest, IsLeftOutWithANoteAndNothingReachesNaN) {
  const SpoiltPlacementCase& c = GetParam();
  clock.SetUnixTime(1'700'000'000);
  // Three on spawn points and two through the door, so that every kind of placement
  // the wave uses is in play.
  std::vector<Retiree> retirees = OnPoints(3);
  retirees.push_back(Retiree{0, 2});
  retirees.push_back(Retiree{0, 3});
  WriteWaves({{WaveSpec{0, retirees, 60.0f}}});
  tools::LevelGeometryFile level = Room(3, 1);
  auto spoilt = std::find_if(level.placements.begin(), level.placements.end(),
                             [&](const auto& p) { return p.type == c.type; });
  ASSERT_NE(spoilt, level.placements.end());
  spoilt->world[c.row][c.column] = c.value;
  WriteLevel(0, level);
  ClearNotedUnusableFiles();
  Start();

  for (const auto& point : spawn.SpawnPoints()) {
    EXPECT_TRUE(Finite(point.position));
  }
  for (const CVector3& point : play.Endline().SlotPoints()) {
    EXPECT_TRUE(Finite(point));
  }
  EXPECT_TRUE(Finite(play.Endline().ExitPoint()));
  EXPECT_TRUE(Finite(play.Endline().ZoneMinimum()));
  EXPECT_TRUE(Noted("Level1/Level.meb", "left out")) << ::testing::PrintToString(NotedUnusableFiles());

  // Twenty seconds of play: the doors let their retirees in and everyone walks about.
  for (int i = 0; i < 640 && game.TopState() == &play; ++i) {
    Frame();
    ASSERT_TRUE(play.Hero()->World().IsFinite()) << "frame " << i;
    for (IGameObject* object : registry.Objects()) {
      ASSERT_TRUE(Finite(object->GetPosition()))
          << "frame " << i << ", object type " << static_cast<int>(object->GetType());
    }
    for (CRetiree* retiree : Retirees()) {
      ASSERT_TRUE(retiree->World().IsFinite()) << "frame " << i;
      const CVector3 p = retiree->Position();
      // The room's walls stand from -110 to 110; the end line's exit beyond is at z 95.
      ASSERT_TRUE(std::fabs(p.x) < 110.0f && std::fabs(p.z) < 110.0f)
          << "frame " << i << ": a retiree in state " << retiree->GetState() << " at (" << p.x << ", " << p.z
          << ") left the level";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpoiltPlacementTest,
    ::testing::Values(SpoiltPlacementCase{"SpawnPointAtNaN", 49, 3, 0, kNaN},
                      SpoiltPlacementCase{"EndLineAtNaN", 10, 3, 2, kNaN},
                      SpoiltPlacementCase{"SlotPointAtNaN", 22, 3, 0, kNaN},
                      SpoiltPlacementCase{"ExitPointAtInfinity", 27, 3, 2, kInfinity},
                      SpoiltPlacementCase{"EntranceTurnedByNaN", 11, 2, 2, kNaN},
                      SpoiltPlacementCase{"ExitDoorAtMinusInfinity", 12, 3, 0, -kInfinity},
                      // Numbers all, but so large that the step into the placement
                      // takes the door past a float's range.
                      SpoiltPlacementCase{"EntranceSteppedInToInfinity", 11, 2, 2, 3.0e38f},
                      SpoiltPlacementCase{"ExitDoorSteppedInToInfinity", 12, 2, 2, -3.0e38f}),
    [](const ::testing::TestParamInfo<SpoiltPlacementCase>& info) { return std::string(info.param.name); });

// A spawn point the level cannot hold a retiree at: one beyond every wall of the level,
// from where it wanders outside for the whole wave and can never reach the line, or one
// inside a wall box. Left out, the wave is played with the points that can be used.
struct UnusableSpawnPointCase {
  const char* name;
  float x;
  float z;
};

void PrintTo(const UnusableSpawnPointCase& c, std::ostream* os) {
  *os << c.name;
}

class UnusableSpawnPointTest : public OddLevelPlay,
                               public ::testing::WithParamInterface<UnusableSpawnPointCase> {};

TEST_P(UnusableSpawnPointTest, IsLeftOutWithANoteAndTheWavePlaysOnTheOthers) {
  const UnusableSpawnPointCase& c = GetParam();
  clock.SetUnixTime(1'700'000'000);
  WriteWaves({{WaveSpec{3, OnPoints(3), 60.0f}}});
  tools::LevelGeometryFile level = Room(3);
  level.placements[0].world[3][0] = c.x;
  level.placements[0].world[3][2] = c.z;
  WriteLevel(0, level);
  ClearNotedUnusableFiles();
  Start();

  EXPECT_EQ(spawn.SpawnPoints().size(), 2u);
  if (spawn.SpawnPoints().size() == 2u) {
    EXPECT_EQ(spawn.SpawnPoints()[0].position.x, level.placements[1].world[3][0])
        << "the others keep their order";
    EXPECT_EQ(spawn.SpawnPoints()[1].position.x, level.placements[2].world[3][0]);
  }
  EXPECT_EQ(play.LiveCount(), 2u);
  EXPECT_TRUE(Noted("Level1/Level.meb", "spawn point")) << ::testing::PrintToString(NotedUnusableFiles());
  EXPECT_TRUE(RetireesStayInTheRoom(320, "is not in the room"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableSpawnPointTest,
                         ::testing::Values(UnusableSpawnPointCase{"BeyondTheEastWall", 400.0f, 0.0f},
                                           UnusableSpawnPointCase{"FarBeyondTheLevel", 3.0e38f, -1.0e30f},
                                           UnusableSpawnPointCase{"InsideTheNorthWall", 0.0f, 108.0f},
                                           UnusableSpawnPointCase{"InsideTheWestWall", -107.0f, 20.0f}),
                         [](const ::testing::TestParamInfo<UnusableSpawnPointCase>& info) {
                           return std::string(info.param.name);
                         });

// A collision file whose boxes give their two corners the other way about, as an
// exporter that writes two opposite corners may: the walls are the same walls.
struct TurnedBoxCase {
  const char* name;
  bool axes[3];
};

void PrintTo(const TurnedBoxCase& c, std::ostream* os) {
  *os << c.name;
}

class TurnedBoxTest : public OddLevelPlay, public ::testing::WithParamInterface<TurnedBoxCase> {};

TEST_P(TurnedBoxTest, StillStopsTheRetireesAtTheWalls) {
  const TurnedBoxCase& c = GetParam();
  clock.SetUnixTime(1'700'000'000);
  WriteWaves({{WaveSpec{0, OnPoints(30), 60.0f}}});
  WriteLevel(0, Room(30));
  std::vector<tools::AABBCollisionBox> boxes = tools::RoomCollisionBoxes();
  for (tools::AABBCollisionBox& box : boxes) {
    for (int axis = 0; axis < 3; ++axis) {
      if (c.axes[axis]) {
        std::swap(box.minimum[axis], box.maximum[axis]);
      }
    }
  }
  dir.Write("Resources/Levels/Level1/Level.meb.AABBcollision", AsText(tools::WriteAABBCollision(boxes)));
  ClearNotedUnusableFiles();
  Start();
  EXPECT_TRUE(Noted("Level.meb.AABBcollision", "4 box(es)"))
      << ::testing::PrintToString(NotedUnusableFiles());

  EXPECT_TRUE(SouthWallFound());
  for (const CollisionBox& box : CLevelCollision::GetInstance()->CollisionBoxes()) {
    EXPECT_LE(box.minimum.x, box.maximum.x);
    EXPECT_LE(box.minimum.y, box.maximum.y);
    EXPECT_LE(box.minimum.z, box.maximum.z);
  }
  EXPECT_TRUE(RetireesStayInTheRoom(640, "went through a wall"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TurnedBoxTest,
                         ::testing::Values(TurnedBoxCase{"EveryAxis", {true, true, true}},
                                           TurnedBoxCase{"AcrossOnly", {true, false, true}},
                                           TurnedBoxCase{"UpOnly", {false, true, false}}),
                         [](const ::testing::TestParamInfo<TurnedBoxCase>& info) {
                           return std::string(info.param.name);
                         });

// A collision file holding a box whose corners are not all finite numbers, as a tool
// that writes a level's outer bounds "to infinity" may, or that reach the greatest
// float, as one that writes them in a format without infinity may: such a box is no
// wall. One across the whole level pushed the hero out of it by an infinite depth, to
// NaN, and shoved every retiree sideways through the walls; one at NaN stood nowhere.
// One at the greatest floats held every spawn point inside it and threw the hero out of
// the level to the end of the float range.
struct UnboundedBoxCase {
  const char* name;
  tools::AABBCollisionBox box;
};

void PrintTo(const UnboundedBoxCase& c, std::ostream* os) {
  *os << c.name;
}

class UnboundedBoxTest : public OddLevelPlay, public ::testing::WithParamInterface<UnboundedBoxCase> {};

TEST_P(UnboundedBoxTest, IsLeftOutWithANoteAndNobodyLeavesTheRoom) {
  clock.SetUnixTime(1'700'000'000);
  WriteWaves({{WaveSpec{0, OnPoints(30), 60.0f}}});
  WriteLevel(0, Room(30));
  std::vector<tools::AABBCollisionBox> boxes = tools::RoomCollisionBoxes();
  boxes.insert(boxes.begin() + 1, GetParam().box);
  dir.Write("Resources/Levels/Level1/Level.meb.AABBcollision", AsText(tools::WriteAABBCollision(boxes)));
  ClearNotedUnusableFiles();
  Start();
  EXPECT_TRUE(Noted("Level.meb.AABBcollision", "1 box(es) whose corners are not all finite numbers"))
      << ::testing::PrintToString(NotedUnusableFiles());
  EXPECT_EQ(CLevelCollision::GetInstance()->CollisionBoxes().size(), 4u);
  EXPECT_TRUE(SouthWallFound());

  EXPECT_FALSE(Noted("Level.meb", "inside a wall")) << ::testing::PrintToString(NotedUnusableFiles());

  EXPECT_TRUE(RetireesStayInTheRoom(320, "was pushed out through a wall"));
  ASSERT_NE(play.Hero(), nullptr);
  const CVector3 hero = play.Hero()->GetPosition();
  EXPECT_TRUE(Finite(hero)) << hero.x << ", " << hero.y << ", " << hero.z;
  EXPECT_TRUE(std::fabs(hero.x) < 100.0f && std::fabs(hero.z) < 100.0f)
      << "the hero left the room for " << hero.x << ", " << hero.z;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnboundedBoxTest,
    ::testing::Values(
        UnboundedBoxCase{"EndlessEveryWay",
                         {{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity}}},
        UnboundedBoxCase{"EndlessAcrossTheFloor",
                         {{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, 40, kInfinity}}},
        UnboundedBoxCase{"GreatestFloatsEveryWay",
                         {{-kGreatest, -kGreatest, -kGreatest}, {kGreatest, kGreatest, kGreatest}}},
        UnboundedBoxCase{"GreatestFloatsAcrossTheFloor",
                         {{-kGreatest, -kGreatest, -kGreatest}, {kGreatest, 40, kGreatest}}},
        // The box of a mesh without vertices, from extremes as the level's own
        // mesh boxes start: turned about, it was a wall over the whole level.
        UnboundedBoxCase{"BoxOfNoVertices",
                         {{kGreatest, kGreatest, kGreatest}, {-kGreatest, -kGreatest, -kGreatest}}},
        UnboundedBoxCase{"CornerAtNaN", {{kNaN, 0, -20}, {20, 30, 20}}},
        UnboundedBoxCase{"HeightAtNaN", {{-20, kNaN, -20}, {20, 30, 20}}}),
    [](const ::testing::TestParamInfo<UnboundedBoxCase>& info) { return std::string(info.param.name); });

// A level mesh with corners that are not finite numbers (a backdrop exported "to
// infinity"): the walls' quadtree is laid over the meshes' extent, and no such extent
// must lose the walls it holds.
struct EndlessMeshCase {
  const char* name;
  float minimum[3];
  float maximum[3];
};

void PrintTo(const EndlessMeshCase& c, std::ostream* os) {
  *os << c.name;
}

class EndlessMeshTest : public OddLevelPlay, public ::testing::WithParamInterface<EndlessMeshCase> {};

TEST_P(EndlessMeshTest, KeepsTheWallsFound) {
  const EndlessMeshCase& c = GetParam();
  clock.SetUnixTime(1'700'000'000);
  WriteWaves({{WaveSpec{0, OnPoints(30), 60.0f}}});
  tools::LevelGeometryFile level = Room(30);
  level.meshes.push_back(tools::BoxStaticMeb("backdrop", c.minimum, c.maximum));
  WriteLevel(0, level);
  Start();

  EXPECT_TRUE(SouthWallFound());
  EXPECT_TRUE(RetireesStayInTheRoom(640, "went through a wall"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndlessMeshTest,
    ::testing::Values(EndlessMeshCase{"EndlessAcross", {-kInfinity, -1, -300}, {kInfinity, 0, 300}},
                      EndlessMeshCase{"EndlessAlong", {-300, -1, -kInfinity}, {300, 0, kInfinity}},
                      EndlessMeshCase{"EndlessOneWay", {-300, -1, -300}, {kInfinity, 0, 300}},
                      EndlessMeshCase{"CornersAtNaN", {kNaN, -1, kNaN}, {kNaN, 0, kNaN}}),
    [](const ::testing::TestParamInfo<EndlessMeshCase>& info) { return std::string(info.param.name); });

// A level whose geometry file cannot be used plays empty: nothing of the level played
// before it may stay behind, neither its walls in the quadtree, standing invisible in
// the empty level, nor its spawn points, on which the next waves' retirees would be
// placed in the void, nor its end line's slots, zone, exit point and door, at which a
// retiree of the empty level would be called to line up and board.
struct UnusableNextLevelCase {
  const char* name;
  // The second level's geometry file as it is left on disk; nothing when missing.
  std::optional<std::string> (*file)();
};

void PrintTo(const UnusableNextLevelCase& c, std::ostream* os) {
  *os << c.name;
}

class UnusableNextLevelTest : public OddLevelPlay,
                              public ::testing::WithParamInterface<UnusableNextLevelCase> {};

TEST_P(UnusableNextLevelTest, LeavesNothingOfTheLevelBefore) {
  WriteWaves({{WaveSpec{0, OnPoints(3)}}, {WaveSpec{0, OnPoints(3)}}});
  WriteLevel(0, Room(3));
  WriteLevel(1, Room(3));
  const std::string second = "Resources/Levels/Level2/Level.meb";
  if (const std::optional<std::string> bytes = GetParam().file()) {
    dir.Write(second, *bytes);
  } else {
    std::filesystem::remove(dir.Path() / second);
  }
  Start();
  ASSERT_TRUE(SouthWallFound());
  ASSERT_EQ(spawn.SpawnPoints().size(), 3u);
  const CEndline& line = play.Endline();
  ASSERT_EQ(line.SlotPoints().size(), 4u);
  ASSERT_NE(line.ExitDoor(), nullptr);
  ClearNotedUnusableFiles();

  EXPECT_EQ(play.SwitchLevel(1.0, 0.0), 1);
  EXPECT_TRUE(Noted("Level2/Level.meb", "the level stays empty"))
      << ::testing::PrintToString(NotedUnusableFiles());
  EXPECT_FALSE(SouthWallFound()) << "the first level's walls stand in the second";
  EXPECT_TRUE(spawn.SpawnPoints().empty())
      << spawn.SpawnPoints().size() << " spawn point(s) of the first level";
  EXPECT_TRUE(Retirees().empty()) << Retirees().size() << " retiree(s) on the first level's points";
  EXPECT_TRUE(line.SlotPoints().empty())
      << line.SlotPoints().size() << " slot(s) of the first level's end line";
  EXPECT_EQ(line.ExitDoor(), nullptr) << "the first level's exit door";
  EXPECT_TRUE(AtOrigin(line.ExitPoint())) << "the first level's exit point";
  EXPECT_TRUE(AtOrigin(line.ZoneMinimum()) && AtOrigin(line.ZoneMaximum()))
      << "the first level's end-line zone";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableNextLevelTest,
    ::testing::Values(UnusableNextLevelCase{"Missing",
                                            []() -> std::optional<std::string> { return std::nullopt; }},
                      UnusableNextLevelCase{"CutShort",
                                            []() -> std::optional<std::string> {
                                              auto bytes =
                                                  tools::WriteLevelGeometry(tools::RoomOfFourWalls());
                                              bytes.resize(bytes.size() / 2);
                                              return AsText(bytes);
                                            }},
                      UnusableNextLevelCase{"OfAnotherVersion",
                                            []() -> std::optional<std::string> {
                                              tools::LevelGeometryFile room = tools::RoomOfFourWalls();
                                              room.version = 3;
                                              return AsText(tools::WriteLevelGeometry(room));
                                            }}),
    [](const ::testing::TestParamInfo<UnusableNextLevelCase>& info) { return std::string(info.param.name); });

class OddWaveTest : public PlayTest {};

// A "min" below zero asks that none be saved, not more than the 32-bit count can hold:
// read as the latter, every try of the wave failed on its first frame and the level
// could never be passed.
TEST_F(OddWaveTest, ANegativeMinRequiresNoneRatherThanFailingAtOnce) {
  WriteWaves({{WaveSpec{-1, OnPoints(3)}}});
  WriteLevel(0, Room(3));
  Start();
  Frames(2);
  EXPECT_EQ(play.RequiredCount(), 0u);
  EXPECT_EQ(FollowUps(), std::vector<std::string>{});
  EXPECT_EQ(game.TopState(), &play);
  std::vector<CRetiree*> retirees = Retirees();
  ASSERT_EQ(retirees.size(), 3u);
  Board({retirees[0]});
  Frame();
  for (CRetiree* retiree : retirees) {
    retiree->Remove();
  }
  Frame();
  EXPECT_EQ(FollowUps(), std::vector<std::string>{"Win"});
}

// A wave whose "min" asks more saved than the level lets come (entries on spawn points or
// at doors the level does not have) can never be passed: every try failed on its first
// frame, and the level could not be won. It asks for every retiree that comes instead.
struct UnreachableMinCase {
  const char* name;
  std::int32_t min;
  std::vector<tools::SpawnTableFile::Retiree> retirees;
  std::size_t points;
  std::uint32_t required;
};

void PrintTo(const UnreachableMinCase& c, std::ostream* os) {
  *os << c.name;
}

class UnreachableMinTest : public PlayTest, public ::testing::WithParamInterface<UnreachableMinCase> {};

TEST_P(UnreachableMinTest, AsksForEveryRetireeThatComes) {
  const UnreachableMinCase& c = GetParam();
  WriteWaves({{WaveSpec{c.min, c.retirees}}});
  WriteLevel(0, Room(c.points));
  Start();
  Frames(2);
  EXPECT_EQ(play.RequiredCount(), c.required);
  EXPECT_EQ(FollowUps(), std::vector<std::string>{});
  EXPECT_EQ(game.TopState(), &play);
  const std::vector<CRetiree*> retirees = Retirees();
  ASSERT_EQ(retirees.size(), c.required);
  Board(retirees);
  Frame();
  for (CRetiree* retiree : retirees) {
    retiree->Remove();
  }
  Frame();
  EXPECT_EQ(FollowUps(), std::vector<std::string>{"Win"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreachableMinTest,
    ::testing::Values(
        UnreachableMinCase{
            "MorePointsThanTheLevelHas", 5, {{-1, 1}, {-2, 2}, {-3, 3}, {-4, 1}, {-5, 2}}, 3, 3},
        UnreachableMinCase{"DoorsTheLevelLacks", 4, {{-1, 1}, {-2, 2}, {7, 1}, {9, 3}}, 2, 2}),
    [](const ::testing::TestParamInfo<UnreachableMinCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
