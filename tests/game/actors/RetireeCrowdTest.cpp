#include "support/game/PlayTestSupport.h"

#include <cmath>
#include <string>

namespace quill::test {
namespace {

// Retirees that a wave puts down on one and the same place: a level may place several
// spawn points at one spot. Between two such retirees there is no direction, and no
// distance to divide by; they must still part, walk on and stay whole.
struct OnePlaceCase {
  const char* name;
  std::int32_t kind;
};

void PrintTo(const OnePlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class RetireeOnOnePlaceTest : public PlayTest, public ::testing::WithParamInterface<OnePlaceCase> {};

TEST_P(RetireeOnOnePlaceTest, PartAndStayInTheRoom) {
  const std::int32_t kind = GetParam().kind;
  WriteWaves({{WaveSpec{0, {Retiree{-1, kind}, Retiree{-2, kind}, Retiree{-3, kind}}}}});
  tools::LevelGeometryFile level = Room(1);
  // Two more spawn points where the room's first one is.
  level.placements.push_back(PlacedAt(49, -80.0f, -40.0f));
  level.placements.push_back(PlacedAt(49, -80.0f, -40.0f));
  WriteLevel(0, level);
  Start();
  for (int frame = 0; frame < 8 * 32 && Retirees().size() < 3; ++frame) {
    Frame();
  }
  std::vector<CRetiree*> three = Retirees();
  ASSERT_EQ(three.size(), 3u);
  const CVector3 first = three[0]->Position();
  for (const CRetiree* retiree : three) {
    ASSERT_EQ(retiree->Position().x, first.x);
    ASSERT_EQ(retiree->Position().z, first.z);
  }

  // Their bodies touch while they stand closer than the two radii.
  const float apart = 2.0f * CRetiree::CollisionRadiusOf(kind);
  float farthest = 0.0f;
  for (int frame = 0; frame < 20 * 32 && game.TopState() == &play; ++frame) {
    Frame();
    three = Retirees();
    for (const CRetiree* retiree : three) {
      for (const auto& row : retiree->World().m) {
        for (const float v : row) {
          ASSERT_TRUE(std::isfinite(v)) << "frame " << frame;
        }
      }
      // The room's inner faces stand at +-100.
      ASSERT_LT(std::fabs(retiree->Position().x), 100.0f) << "frame " << frame;
      ASSERT_LT(std::fabs(retiree->Position().z), 100.0f) << "frame " << frame;
    }
    if (three.size() >= 2) {
      farthest = std::max(farthest, (three[0]->Position() - three[1]->Position()).Length());
    }
  }
  EXPECT_GT(farthest, apart);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RetireeOnOnePlaceTest,
                         ::testing::Values(OnePlaceCase{"Waddlers", CRetiree::kWaddler},
                                           OnePlaceCase{"Walkers", CRetiree::kWalker},
                                           OnePlaceCase{"Wheelers", CRetiree::kWheeler}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
