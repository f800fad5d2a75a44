#include "support/game/PlayTestSupport.h"

#include <cmath>

namespace quill::test {
namespace {

using RetireeWaveTest = PlayTest;

// A wave of every kind left to itself for half a minute in the room, started on spawn
// points closer than their widths: they roam, bump into the walls and each other, and
// none is ever pushed into or through a wall or holds a broken matrix.
TEST_F(RetireeWaveTest, AWaveRoamsTheRoomForHalfAMinute) {
  WriteWaves({{WaveSpec{1, OnPoints(24, {1, 2, 3})}}});
  WriteLevel(0, Room(24));
  Start();
  RunCountdown();
  ASSERT_EQ(Retirees().size(), 24u);
  for (int frame = 0; frame < 30 * 32; ++frame) {
    Frame();
    for (const CRetiree* retiree : Retirees()) {
      const CMatrix& world = retiree->World();
      for (const auto& row : world.m) {
        for (const float v : row) {
          ASSERT_TRUE(std::isfinite(v)) << "frame " << frame;
        }
      }
      // The walls' inner faces stand at +-100.
      ASSERT_LT(std::fabs(world.m[3][0]), 100.0f) << "frame " << frame;
      ASSERT_LT(std::fabs(world.m[3][2]), 100.0f) << "frame " << frame;
    }
  }
  EXPECT_EQ(play.LiveCount(), Retirees().size());
}

} // namespace
} // namespace quill::test
