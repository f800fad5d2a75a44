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

// The same wave stirred up every second: a sombrero line, dizziness, the whistle, hurries
// and idles, in turn on different retirees.
TEST_F(RetireeWaveTest, AWaveStirredUpStaysInTheRoom) {
  WriteWaves({{WaveSpec{1, OnPoints(24, {1, 2, 3})}}});
  WriteLevel(0, Room(24));
  Start();
  RunCountdown();
  const std::int32_t states[] = {CRetiree::kSombrero, CRetiree::kDizzy, CRetiree::kWhistleStunned,
                                 CRetiree::kHurrying, CRetiree::kIdle,  CRetiree::kSetDown};
  for (int frame = 0; frame < 30 * 32; ++frame) {
    if (frame % 32 == 0) {
      const std::vector<CRetiree*> all = Retirees();
      const int second = frame / 32;
      CRetiree* const picked = all[static_cast<std::size_t>(second * 7) % all.size()];
      picked->SetState(states[second % 6]);
      picked->SetStateTimer(2.0f);
    }
    Frame();
    for (const CRetiree* retiree : Retirees()) {
      const CMatrix& world = retiree->World();
      for (const auto& row : world.m) {
        for (const float v : row) {
          ASSERT_TRUE(std::isfinite(v)) << "frame " << frame;
        }
      }
      ASSERT_LT(std::fabs(world.m[3][0]), 100.0f) << "frame " << frame << " state " << retiree->GetState();
      ASSERT_LT(std::fabs(world.m[3][2]), 100.0f) << "frame " << frame << " state " << retiree->GetState();
    }
  }
  EXPECT_EQ(play.LiveCount(), Retirees().size());
}

} // namespace
} // namespace quill::test
