// 3D paths through the audio frame: positions along the vertices with their x and z
// jittered by the engine's generator under a fixed seed, vertex times in whole buffers,
// step and continuous play in sequence and at random, pause and resume, and the
// manager's users and list.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "HierarchyFrameSupport.h"
#include "platform/system/Random.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/hierarchy/CSndPath.h"
#include "sound/hierarchy/ISndPathUser.h"

namespace {

using quill::test::HierarchyFrameTest;

// Plays paths through a path manager one audio buffer at a time and compares what a recording user
// was told with positions, segment ticks and playlist indices worked out in the tests. Play adds a
// path, gives it the user and sets its list; Start then tells the first position, and each frame
// moves the path on. Tests of random behaviour seed the engine's generator, and some replay its
// draws beforehand to know the outcome, so the number and order of draws matter. Step play
// continues from one path to the next through a saved state owned by the fixture.
const float kJitterScale = std::bit_cast<float>(0x38800200u);

// Keeps every position in the order told, so the size of the list also shows how often the path
// spoke: once at the start, then once per buffer while it runs.
class PositionRecorder final : public ISndPathUser {
public:
  void SetPathPosition(const SndVector& position) override { positions.push_back(position); }
  std::vector<SndVector> positions;
};

// Takes one draw from the engine's generator per call, so calls must come in the path's own order.
// A draw of 0 gives the factor -1: the value 10 with range 2 becomes 8.
float Jittered(float value, float range) {
  return value + (static_cast<float>(plat::Rand()) * kJitterScale - 1.0f) * range;
}

void ExpectAt(const SndVector& position, float x, float y, float z, const std::string& where) {
  EXPECT_FLOAT_EQ(position.x, x) << where;
  EXPECT_FLOAT_EQ(position.y, y) << where;
  EXPECT_FLOAT_EQ(position.z, z) << where;
}

class PathTest : public HierarchyFrameTest {
protected:
  // The played flags come from the engine's pool and outlive each path, so the fixture frees them
  // as their owner would. This must come before the base teardown, while the memory manager is
  // still there.
  void TearDown() override {
    SND::MemoryMgr::Free(g_DefaultPoolId, saved.pPlayed);
    HierarchyFrameTest::TearDown();
  }

  // A new path on the playlist with one recording user.
  CSndPath* Play(std::vector<SndPathListItem>& items, uint32_t mode, bool looping,
                 SndPathState* state = nullptr) {
    CSndPath* const path = paths.AddPathToList();
    // EXPECT with an early return, since the ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_NE(path, nullptr);
    if (path == nullptr) {
      return nullptr;
    }
    // The user has to be added before Start, or the first position would be told to nobody.
    EXPECT_EQ(paths.AddPathUser(path, &user), SND_Success);
    EXPECT_EQ(
        paths.SetPathsList(path, items.data(), static_cast<uint32_t>(items.size()), mode, looping, state),
        SND_Success);
    return path;
  }

  PositionRecorder user;
  // Handed to successive step plays, so that each new path goes on where the last one left the
  // playlist.
  SndPathState saved;
};

// ---- positions ------------------------------------------------------------------------

TEST_F(PathTest, PositionsAreTheVerticesJitteredInXAndZAndInterpolatedPerBuffer) {
  SndPathVertex vertices[] = {{0.0f, 1.0f, 0.0f, 84}, {10.0f, 1.0f, 20.0f, 42}, {10.0f, 5.0f, 0.0f, 0}};
  // Three vertices with an x range of 2 and a z range of 3; y has no range and must come out
  // exact.
  std::vector<SndPathListItem> items = {{vertices, 3, 2.0f, 3.0f}};
  // The draws in the path's order: vertex 0 and vertex 1 at the start, then vertex 2
  // when the next segment begins.
  plat::SRand(7);
  // One statement per draw keeps the order fixed; as arguments of a single call they could be
  // evaluated in any order.
  const float x0 = Jittered(0.0f, 2.0f);
  const float z0 = Jittered(0.0f, 3.0f);
  const float x1 = Jittered(10.0f, 2.0f);
  const float z1 = Jittered(20.0f, 3.0f);
  const float x2 = Jittered(10.0f, 2.0f);
  const float z2 = Jittered(0.0f, 3.0f);

  // Moves the clock off zero, so that a segment start of 5 shows the path took the current tick.
  Frame(5);
  // Seeded again so that the path repeats the draws made above; nothing may draw between here and
  // Start.
  plat::SRand(7);
  CSndPath* const path = Play(items, kSndPathContinuous, false);
  ASSERT_EQ(paths.Start(path, nullptr), SND_Success);
  ASSERT_EQ(user.positions.size(), 1u);
  ExpectAt(user.positions[0], x0, 1.0f, z0, "at the start");
  EXPECT_EQ(path->GetSegmentStart(), 5u);
  EXPECT_EQ(path->GetSegmentEnd(), 9u) << "84 ms: four buffers";

  Frame(4);
  ASSERT_EQ(user.positions.size(), 5u);
  for (uint32_t i = 1; i <= 4; ++i) {
    // Four buffers make steps of a quarter: after buffer 2 the path is halfway between the
    // jittered vertices 0 and 1.
    const float t = static_cast<float>(i) * 0.25f;
    ExpectAt(user.positions[i], x0 + (x1 - x0) * t, 1.0f, z0 + (z1 - z0) * t, "buffer " + std::to_string(i));
  }
  // The next segment starts where the first ended, at vertex 1 as jittered for it,
  // towards vertex 2.
  Frame(2);
  // One position for each of the two buffers: passing from one segment to the next adds none of
  // its own. The 42 ms segment is two buffers long, so the first lands halfway, with y at 3
  // between 1 and 5.
  ASSERT_EQ(user.positions.size(), 7u);
  ExpectAt(user.positions[5], x1 + (x2 - x1) * 0.5f, 3.0f, z1 + (z2 - z1) * 0.5f, "halfway to vertex 2");
  ExpectAt(user.positions[6], x2, 5.0f, z2, "at vertex 2");
  EXPECT_TRUE(path->IsIdle()) << "the only item, not looping";
  Frame(3);
  EXPECT_EQ(user.positions.size(), 7u);
}

// A sound on a path with random ranges moves on from where it is at every vertex and
// at every change of item: from one buffer to the next it never moves further than its
// longest segment allows (here at most 10 apart on each axis, jittered by up to 4
// either way, in 10 buffers), under any seed.
class PathJitterTest : public PathTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PathJitterTest, NeverJumpsAtAVertex) {
  // Ten buffers (210 ms) a segment; each vertex, and the first of each item, within 10
  // of the next on each axis.
  SndPathVertex vertices[] = {{0.0f, 0.0f, 0.0f, 210},
                              {10.0f, 0.0f, 0.0f, 210},
                              {10.0f, 0.0f, 10.0f, 210},
                              {0.0f, 0.0f, 10.0f, 210},
                              {0.0f, 0.0f, 0.0f, 210}};
  // The two items share the array: the first takes vertices 0 to 2, the second vertices 3 and 4.
  std::vector<SndPathListItem> items = {{vertices, 3, 4.0f, 4.0f}, {vertices + 3, 2, 4.0f, 4.0f}};
  plat::SRand(GetParam());
  CSndPath* const path = Play(items, kSndPathContinuous | kSndPathRandom, true);
  ASSERT_EQ(paths.Start(path, nullptr), SND_Success);
  Frame(400);
  // The start and 400 buffers, one position each, also where a segment or an item changes.
  ASSERT_EQ(user.positions.size(), 401u);
  // Each axis at most (10 + 2 x 4) / 10 a buffer, so the step at most the hypotenuse of
  // 1.8 on two axes.
  const float most = std::sqrt(2.0f * 1.8f * 1.8f) + 1e-3f;
  for (size_t i = 1; i < user.positions.size(); ++i) {
    const SndVector& a = user.positions[i - 1];
    const SndVector& b = user.positions[i];
    // The height is left out because every vertex has y at 0.
    const float step = std::hypot(b.x - a.x, b.z - a.z);
    ASSERT_LE(step, most) << "buffer " << i << " from (" << a.x << ", " << a.z << ") to (" << b.x << ", "
                          << b.z << ")";
  }
}

// Fixed seeds try different draws and item orders, yet a failure can be repeated.
INSTANTIATE_TEST_SUITE_P(Seeds, PathJitterTest, ::testing::Values(1u, 7u, 42u, 1234u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return "Seed" + std::to_string(info.param);
                         });

// A time of 0 is raised to one buffer, as a segment of no length would leave nothing to
// interpolate over. The path then reaches one vertex per frame: x is 4, then 8.
TEST_F(PathTest, AVertexWithoutTimeLastsOneBuffer) {
  SndPathVertex vertices[] = {{0.0f, 0.0f, 0.0f, 0}, {4.0f, 0.0f, 0.0f, 0}, {8.0f, 0.0f, 0.0f, 0}};
  std::vector<SndPathListItem> items = {{vertices, 3, 0.0f, 0.0f}};
  CSndPath* const path = Play(items, kSndPathContinuous, false);
  ASSERT_EQ(paths.Start(path, nullptr), SND_Success);
  EXPECT_EQ(path->GetSegmentEnd() - path->GetSegmentStart(), 1u);
  Frame(2);
  ASSERT_EQ(user.positions.size(), 3u);
  EXPECT_EQ(user.positions[1].x, 4.0f);
  EXPECT_EQ(user.positions[2].x, 8.0f);
}

TEST_F(PathTest, ASingleVertexItemHoldsItsPositionUnjittered) {
  SndPathVertex vertex[] = {{3.0f, 4.0f, 5.0f, 210}};
  // The ranges are far larger than the coordinates, so any jitter applied by mistake would be
  // plain to see.
  std::vector<SndPathListItem> items = {{vertex, 1, 50.0f, 50.0f}};
  CSndPath* const path = Play(items, 0, false);
  ASSERT_EQ(paths.Start(path, nullptr), SND_Success);
  Frame(10);
  // The start and the ten buffers of 210 ms; the path is idle after the last.
  ASSERT_EQ(user.positions.size(), 11u);
  for (size_t i = 0; i < user.positions.size(); ++i) {
    ExpectAt(user.positions[i], 3.0f, 4.0f, 5.0f, "position " + std::to_string(i));
  }
  EXPECT_TRUE(path->IsIdle());
}

TEST_F(PathTest, PausedForAHundredBuffersItGoesOnFromTheSamePlace) {
  SndPathVertex vertices[] = {{0.0f, 0.0f, 0.0f, 210}, {10.0f, 0.0f, 0.0f, 0}};
  std::vector<SndPathListItem> items = {{vertices, 2, 0.0f, 0.0f}};
  CSndPath* const path = Play(items, kSndPathContinuous, false);
  ASSERT_EQ(paths.Start(path, nullptr), SND_Success);
  Frame(4);
  // Four of ten buffers along a segment from 0 to 10.
  EXPECT_FLOAT_EQ(path->GetPosition().x, 4.0f);
  // Six buffers are left; the same number must be left after the pause.
  const uint32_t remaining = path->GetSegmentEnd() - Tick();
  // A running path cannot be resumed, and below, a paused one cannot be paused again; each refusal
  // has its own code.
  EXPECT_EQ(paths.Resume(path), SND_PathNotPaused);
  ASSERT_EQ(paths.Pause(path), SND_Success);
  EXPECT_EQ(paths.Pause(path), SND_PathNotRunning);
  const size_t told = user.positions.size();
  Frame(100);
  EXPECT_EQ(user.positions.size(), told) << "a paused path stays where it is";
  ASSERT_EQ(paths.Resume(path), SND_Success);
  // Resuming shifts the segment by the time paused. Begun at tick T it would end at T + 10; paused
  // at T + 4 and resumed at T + 104, it ends at T + 110.
  EXPECT_EQ(path->GetSegmentEnd() - Tick(), remaining);
  Frame();
  EXPECT_FLOAT_EQ(user.positions.back().x, 5.0f);
}

// ---- playlists ----------------------------------------------------------------------

// One vertex per item, at x = 100 × its index, so that a position names its item.
struct Playlist {
  explicit Playlist(uint32_t count, std::vector<uint32_t> empty = {}) {
    // Sized once before any address is taken, because growing the vector later would leave the
    // items pointing at freed vertices. A copied Playlist would still point into the original for
    // the same reason.
    vertices.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      // 21 ms is one buffer, so each frame of continuous play ends an item.
      vertices[i] = {100.0f * static_cast<float>(i), 0.0f, 0.0f, 21};
      items.push_back({&vertices[i], 1, 0.0f, 0.0f});
    }
    for (const uint32_t i : empty) {
      // The vertex pointer stays; a count of 0 alone makes the item empty.
      items[i].numVertices = 0;
    }
  }
  std::vector<SndPathVertex> vertices;
  std::vector<SndPathListItem> items;
};

// Adding a half rounds to the nearest index, so a position slightly under 200 still names item 2.
uint32_t ItemAt(const SndVector& position) {
  return static_cast<uint32_t>(position.x / 100.0f + 0.5f);
}

TEST_F(PathTest, StepPlayInSequenceTakesTheNextItemEachPlayAndWraps) {
  Playlist list(3);
  std::vector<uint32_t> played;
  for (int play = 0; play < 5; ++play) {
    user.positions.clear();
    // A new path each time; only the saved state carries over, so the order 0, 1, 2, 0, 1 must
    // come from it.
    CSndPath* const path = Play(list.items, 0, false, &saved);
    ASSERT_EQ(paths.Start(path, &saved), SND_Success);
    played.push_back(ItemAt(user.positions.front()));
    EXPECT_EQ(paths.RemovePathUser(path, &user), SND_Success);
    EXPECT_EQ(paths.GetCount(), 0u) << "the last user took the path along";
  }
  EXPECT_EQ(played, (std::vector<uint32_t>{0, 1, 2, 0, 1}));
  EXPECT_NE(saved.pPlayed, nullptr) << "the node keeps the played flags";
}

TEST_F(PathTest, RandomStepPlayTakesTheDrawnItemFromTheFirstPlay) {
  Playlist list(5);
  plat::SRand(11);
  std::vector<uint32_t> expected;
  // Four draws for three plays: the first play draws its own item and the next one, and each later
  // play draws one ahead. Items with a single vertex use no draws for jitter.
  for (int i = 0; i < 4; ++i) {
    expected.push_back(static_cast<uint32_t>(plat::Rand()) % 5);
  }
  plat::SRand(11);
  std::vector<uint32_t> played;
  for (int play = 0; play < 3; ++play) {
    user.positions.clear();
    CSndPath* const path = Play(list.items, kSndPathRandom, false, &saved);
    ASSERT_EQ(paths.Start(path, &saved), SND_Success);
    played.push_back(ItemAt(user.positions.front()));
    EXPECT_EQ(paths.RemovePathUser(path, &user), SND_Success);
  }
  EXPECT_EQ(played, (std::vector<uint32_t>{expected[0], expected[1], expected[2]}));
  // After the third play the state already holds the fourth draw, the item a further play would
  // take.
  EXPECT_EQ(saved.playlistIndex, expected[3]);
}

// Collapses the items a continuous path visits, read after every buffer.
std::vector<uint32_t> Visit(CSndPath& path, const std::function<void()>& frame, uint32_t maxBuffers) {
  // The first item is noted before any frame runs. Repeats in a row count once, so 0, 0, 2 gives
  // {0, 2}, and the index is not read once the path is idle. The buffer limit ends the loop for
  // paths that never do.
  std::vector<uint32_t> visited = {path.GetPlaylistIndex()};
  for (uint32_t i = 0; i < maxBuffers && !path.IsIdle(); ++i) {
    frame();
    if (!path.IsIdle() && path.GetPlaylistIndex() != visited.back()) {
      visited.push_back(path.GetPlaylistIndex());
    }
  }
  return visited;
}

class RandomContinuousTest : public PathTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RandomContinuousTest, EndsOnceEveryItemWasPicked) {
  Playlist list(3);
  plat::SRand(GetParam());
  CSndPath* const path = Play(list.items, kSndPathRandom | kSndPathContinuous, false);
  ASSERT_EQ(paths.Start(path, nullptr), SND_Success);
  const std::vector<uint32_t> visited = Visit(
      *path, [this] { Frame(); }, 200);
  ASSERT_TRUE(path->IsIdle());
  const std::set<uint32_t> all(visited.begin(), visited.end());
  // Everything but the last visit. For visits 1, 0, 1, 2 it holds two items, as wanted; had play
  // gone on to 1, 0, 2, 0, it would hold three.
  const std::set<uint32_t> before(visited.begin(), visited.end() - 1);
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(before.size(), 2u) << "the last item visited was the last one picked for the first time";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomContinuousTest, ::testing::Values(1u, 2u, 3u, 42u, 1234u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return "Seed" + std::to_string(info.param);
                         });

TEST_F(PathTest, ContinuousPlayInSequenceWrapsOnlyWhenLooping) {
  Playlist list(3);
  CSndPath* const once = Play(list.items, kSndPathContinuous, false);
  ASSERT_EQ(paths.Start(once, nullptr), SND_Success);
  EXPECT_EQ(Visit(
                *once, [this] { Frame(); }, 50),
            (std::vector<uint32_t>{0, 1, 2}));

  // The looping path gets its own recorder, apart from the path that has already ended.
  PositionRecorder other;
  CSndPath* const looping = paths.AddPathToList();
  ASSERT_EQ(paths.AddPathUser(looping, &other), SND_Success);
  ASSERT_EQ(paths.SetPathsList(looping, list.items.data(), 3, kSndPathContinuous, true, nullptr),
            SND_Success);
  ASSERT_EQ(paths.Start(looping, nullptr), SND_Success);
  Frame(7);
  EXPECT_FALSE(looping->IsIdle());
  // Three items of one buffer each: seven buffers from item 0 make two rounds and one step more, 7
  // mod 3 = 1.
  EXPECT_EQ(looping->GetPlaylistIndex(), 1u);
}

// An item without vertices is passed over, never begun at a vertex it does not have.
struct EmptyItemCase {
  const char* name;
  uint32_t count;
  std::vector<uint32_t> empty;
  bool looping;
  // The expected visits; for a looping list, only the beginning of what would go on without end.
  std::vector<uint32_t> visited;
};

class EmptyItemTest : public PathTest, public ::testing::WithParamInterface<EmptyItemCase> {};

TEST_P(EmptyItemTest, ContinuousPlayPassesOverIt) {
  const EmptyItemCase& c = GetParam();
  Playlist list(c.count, c.empty);
  CSndPath* const path = Play(list.items, kSndPathContinuous, c.looping);
  ASSERT_EQ(paths.Start(path, nullptr), SND_Success);
  std::vector<uint32_t> visited = Visit(
      *path, [this] { Frame(); }, static_cast<uint32_t>(c.visited.size()) + 1);
  // A looping path may visit more than the case lists, so the surplus is cut off. A list that is
  // too short stays short and fails the comparison.
  visited.resize(std::min(visited.size(), c.visited.size()));
  EXPECT_EQ(visited, c.visited);
}

INSTANTIATE_TEST_SUITE_P(Lists, EmptyItemTest,
                         ::testing::Values(EmptyItemCase{"InTheMiddle", 3, {1}, false, {0, 2}},
                                           EmptyItemCase{"TwoInARow", 4, {1, 2}, false, {0, 3}},
                                           EmptyItemCase{"AtTheEndLooping", 3, {2}, true, {0, 1, 0, 1}},
                                           EmptyItemCase{"AllButOneLooping", 3, {1, 2}, true, {0}}),
                         [](const ::testing::TestParamInfo<EmptyItemCase>& info) { return info.param.name; });

// Passing over happens only when moving on from another item. Here the empty item is the first, so
// Start itself is refused, no position is told and the path stays idle.
TEST_F(PathTest, BeginningAnItemWithoutVerticesIsRefused) {
  Playlist list(2, {0});
  CSndPath* const path = Play(list.items, kSndPathContinuous, false);
  EXPECT_EQ(paths.Start(path, nullptr), SND_PathItemEmpty);
  EXPECT_TRUE(path->IsIdle());
  EXPECT_TRUE(user.positions.empty());
}

// ---- the manager ----------------------------------------------------------------------

TEST_F(PathTest, StartingTwiceTellsThePositionAgain) {
  Playlist list(1);
  CSndPath* const path = Play(list.items, 0, false);
  ASSERT_EQ(paths.Start(path, nullptr), SND_Success);
  EXPECT_EQ(paths.Start(path, nullptr), SND_Fail) << "it runs";
  // The list cannot be replaced under a running path either. Neither refusal tells the user a
  // position, so the count stays at 1.
  EXPECT_EQ(paths.SetPathsList(path, list.items.data(), 1, 0, false, nullptr), SND_Fail);
  EXPECT_EQ(user.positions.size(), 1u);
  Frame(2);
  ASSERT_TRUE(path->IsIdle()) << "its one item is over";
  const size_t told = user.positions.size();
  EXPECT_EQ(paths.Start(path, nullptr), SND_Fail) << "idle again, but it has begun";
  // Once the path has finished, a second Start still fails, but it repeats the position to the
  // user. The return code alone therefore does not show whether users were told.
  EXPECT_EQ(user.positions.size(), told + 1);
  // A missing list is refused even with a count, and so is a valid list with a count of 0.
  EXPECT_EQ(paths.SetPathsList(path, nullptr, 3, 0, false, nullptr), SND_InvalidParameter);
  EXPECT_EQ(paths.SetPathsList(path, list.items.data(), 0, 0, false, nullptr), SND_InvalidParameter);
}

TEST_F(PathTest, UsersAndExtraReferencesKeepAPath) {
  Playlist list(1);
  CSndPath* const path = Play(list.items, kSndPathContinuous, false);
  PositionRecorder others[8];
  // Play has already added this user; a second attempt is refused and takes no further place.
  EXPECT_EQ(paths.AddPathUser(path, &user), SND_PathUserNotAdded);
  // Seven more beside the one from Play fill the eight places, so the next one is turned away.
  for (int i = 0; i < 7; ++i) {
    ASSERT_EQ(paths.AddPathUser(path, &others[i]), SND_Success);
  }
  EXPECT_EQ(paths.AddPathUser(path, &others[7]), SND_Fail) << "eight at most";
  EXPECT_EQ(paths.RemovePathUser(path, &others[7]), SND_NotPathUser);
  // Taken before the users leave, because the path would otherwise go with the last of them.
  paths.AddRefPath(path);
  for (int i = 0; i < 7; ++i) {
    ASSERT_EQ(paths.RemovePathUser(path, &others[i]), SND_Success);
  }
  ASSERT_EQ(paths.RemovePathUser(path, &user), SND_Success);
  EXPECT_EQ(paths.GetCount(), 1u) << "the extra reference holds it";
  paths.ReleasePath(path);
  EXPECT_EQ(paths.GetCount(), 0u);
  EXPECT_EQ(paths.RemovePathFromList(path), SND_PathNotInList);
}

TEST_F(PathTest, AFullListMakesNoPath) {
  ASSERT_EQ(paths.Init(2), SND_Success);
  EXPECT_NE(paths.AddPathToList(), nullptr);
  EXPECT_NE(paths.AddPathToList(), nullptr);
  EXPECT_EQ(paths.AddPathToList(), nullptr);
  // A maximum of 0 selects the default of 255 rather than a list that accepts no path.
  ASSERT_EQ(paths.Init(0), SND_Success);
  EXPECT_EQ(paths.GetMaxPaths(), 255u);
}

} // namespace
