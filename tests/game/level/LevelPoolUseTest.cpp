#include "support/game/LevelTestSupport.h"
#include "support/game/PoolUse.h"

#include <algorithm>

namespace quill::test {
namespace {

// A level loaded again and again, its objects destroyed between loads as a state that
// leaves destroys them, keeps the pool's use flat: nothing of an earlier load is left
// behind (lists, kept decals, collision copies, the quadtree, wall meshes). With the
// pool passing every block to the system allocator there is nothing to measure; the
// loads then run for AddressSanitizer's sake.
TEST_F(LevelTest, ALevelLoaded50TimesKeepsThePoolsUseFlat) {
  std::vector<std::int32_t> types = tools::BuiltPlacementTypes();
  types.insert(types.end(), tools::LaterPlacementTypes().begin(), tools::LaterPlacementTypes().end());
  types.insert(types.end(), tools::ItemPlacementTypes().begin(), tools::ItemPlacementTypes().end());
  WriteRoom(types);
  const auto loadOnce = [this] {
    level.Load(kLevelName);
    registry.ClearRenderInstances();
    registry.ClearAnimatedInstances();
    registry.DestroyAllObjects();
  };
  // The first load fills the tables that only grow (the meshes and textures it names).
  loadOnce();
  const std::int32_t resources = video.ResourceCount();
  std::vector<std::uint64_t> uses;
  for (int i = 0; i < 50; ++i) {
    loadOnce();
    if (const auto now = PoolBytesInUse()) {
      uses.push_back(*now);
    }
  }
  EXPECT_EQ(video.ResourceCount(), resources) << "each load makes its walls again in place";
  EXPECT_EQ(Lights().size(), 2u);
  if (uses.empty()) {
    GTEST_SKIP() << "the pass-through pool has no arena to measure";
  }
  // Freed blocks are reused first fit, so the use wavers by a few dozen bytes from load
  // to load; anything a load left behind would raise it every time, 40 times over.
  const std::uint64_t early = *std::max_element(uses.begin(), uses.begin() + 10);
  const std::uint64_t late = *std::max_element(uses.end() - 10, uses.end());
  EXPECT_LE(late, early);
  EXPECT_LE(uses.back(), uses.front() + 64);
}

} // namespace
} // namespace quill::test
