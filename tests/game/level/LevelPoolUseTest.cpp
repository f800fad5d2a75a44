#include "support/game/LevelTestSupport.h"
#include "support/game/PoolUse.h"

#include <algorithm>
#include <string>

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
  // to load, either way; anything a load left behind would raise it every time, 50 times
  // over. The trend of the 50 uses (least squares) tells the two apart: the least block
  // left per load is a slope of 8 or more, while the wavering stays below 4 (seen: 1.02,
  // when the use settled a few blocks higher after twenty loads and stayed there).
  double meanX = 0.0;
  double meanY = 0.0;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    meanX += static_cast<double>(i);
    meanY += static_cast<double>(uses[i]);
  }
  meanX /= static_cast<double>(uses.size());
  meanY /= static_cast<double>(uses.size());
  double covariance = 0.0;
  double variance = 0.0;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    covariance += (static_cast<double>(i) - meanX) * (static_cast<double>(uses[i]) - meanY);
    variance += (static_cast<double>(i) - meanX) * (static_cast<double>(i) - meanX);
  }
  std::string trace;
  for (const std::uint64_t use : uses) {
    trace += " " + std::to_string(use);
  }
  EXPECT_LT(covariance / variance, 4.0) << "bytes left behind per load; the uses:" << trace;
  // The use at any one load wavers by a few blocks from run to run (seen: the first
  // 80 bytes below the last; the lowest of the last ten 8 bytes above the highest of the
  // first ten, one run in ten), so the late loads are held against the highest of the
  // first ten, with that wavering, rather than the first alone.
  const std::uint64_t early = *std::max_element(uses.begin(), uses.begin() + 10);
  EXPECT_LE(*std::min_element(uses.end() - 10, uses.end()), early + 64) << "the uses:" << trace;
  EXPECT_LE(uses.back(), early + 64) << "the uses:" << trace;
}

} // namespace
} // namespace quill::test
