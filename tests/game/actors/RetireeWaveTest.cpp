#include "support/game/PlayTestSupport.h"

#include <cmath>

namespace quill::test {
namespace {

class RetireeWaveTest : public PlayTest {
protected:
  // A wave of 24 of every kind on the room's spawn points, its countdown over.
  void StartTheWave() {
    WriteWaves({{WaveSpec{1, OnPoints(24, {1, 2, 3})}}});
    WriteLevel(0, Room(24));
    Start();
    RunCountdown();
  }
  // No retiree holds a broken matrix or stands in or beyond a wall (their inner faces
  // stand at +-100).
  void ExpectEveryRetireeInTheRoom(int frame) {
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
};

// A wave of every kind left to itself for half a minute in the room, started on spawn
// points closer than their widths: they roam, bump into the walls and each other, and
// none is ever pushed into or through a wall or holds a broken matrix.
TEST_F(RetireeWaveTest, AWaveRoamsTheRoomForHalfAMinute) {
  StartTheWave();
  ASSERT_EQ(Retirees().size(), 24u);
  for (int frame = 0; frame < 30 * 32; ++frame) {
    Frame();
    ASSERT_NO_FATAL_FAILURE(ExpectEveryRetireeInTheRoom(frame));
  }
  EXPECT_EQ(play.LiveCount(), Retirees().size());
}

// The same wave stirred up every second: a sombrero line, dizziness, the whistle, hurries
// and idles, in turn on different retirees.
TEST_F(RetireeWaveTest, AWaveStirredUpStaysInTheRoom) {
  StartTheWave();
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
    ASSERT_NO_FATAL_FAILURE(ExpectEveryRetireeInTheRoom(frame));
  }
  EXPECT_EQ(play.LiveCount(), Retirees().size());
}

} // namespace
} // namespace quill::test
