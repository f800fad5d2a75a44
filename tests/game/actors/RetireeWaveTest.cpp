#include "support/game/PlayTestSupport.h"

#include "platform/system/Random.h"

#include <bit>
#include <cmath>
#include <cstdint>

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
  // Every retiree's state and matrix, bit for bit, folded into `digest`.
  void Fold(std::uint64_t& digest) const {
    const auto mix = [&](std::uint32_t word) { digest = (digest ^ word) * 0x100000001B3ull; };
    for (const CRetiree* retiree : Retirees()) {
      mix(static_cast<std::uint32_t>(retiree->GetState()));
      for (const auto& row : retiree->World().m) {
        for (const float v : row) {
          mix(std::bit_cast<std::uint32_t>(v));
        }
      }
    }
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

// The paths a stirred-up wave takes, every place, facing and state of every frame for
// twenty seconds, taken down as they were before the movement step was made cheaper: a
// faster step walks, bumps, follows and turns exactly as the slower one did. The stirring
// puts on a sombrero and takes it off again, so lines form and break up.
TEST_F(RetireeWaveTest, AStirredWaveTakesTheSamePathsAsEver) {
  plat::SRand(11);
  StartTheWave();
  plat::SRand(12);
  const std::int32_t states[] = {CRetiree::kSombrero, CRetiree::kWalking,        CRetiree::kDizzy,
                                 CRetiree::kSombrero, CRetiree::kWhistleStunned, CRetiree::kHurrying};
  std::uint64_t digest = 0xCBF29CE484222325ull;
  int following = 0;
  int bouncing = 0;
  for (int frame = 0; frame < 20 * 32; ++frame) {
    if (frame % 48 == 0) {
      const std::vector<CRetiree*> all = Retirees();
      const int turn = frame / 48;
      CRetiree* const picked = all[static_cast<std::size_t>(turn * 5) % all.size()];
      picked->SetState(states[turn % 6]);
      picked->SetStateTimer(3.0f);
    }
    Frame();
    Fold(digest);
    for (const CRetiree* retiree : Retirees()) {
      following += retiree->GetState() == CRetiree::kFollowing ? 1 : 0;
      bouncing += retiree->GetState() == CRetiree::kBouncing ? 1 : 0;
    }
  }
  // The stirring did make lines and bumps for the paths to go through.
  EXPECT_GT(following, 0);
  EXPECT_GT(bouncing, 0);
  EXPECT_EQ(digest, 17118509457388701663ull);
}

} // namespace
} // namespace quill::test
