#include "game/actors/CWhistle.h"
#include "support/game/HeroTestSupport.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

// The hero at (80, -80); the wearer within the whistle's reach of him, its follower
// beyond it, both clear of the end line's zone and of the wave's own retiree.
TEST_F(HeroTest, TheWhistleStunningTheSombreroWearerBreaksUpItsLine) {
  StartPlaying();
  PlaceHero(80.0f, -80.0f, 0.0f);
  CRetiree* const wearer = PlaceRetiree(CRetiree::kWalker, 55.0f, 60.0f);
  wearer->SetState(CRetiree::kSombrero);
  wearer->SetSpeed(0.0f); // it stays where it is
  CRetiree* const follower = PlaceRetiree(CRetiree::kWaddler, 75.0f, 85.0f);
  follower->SetState(CRetiree::kWalking);
  Frame();
  ASSERT_EQ(follower->GetState(), CRetiree::kFollowing);
  ASSERT_EQ(follower->Leader(), wearer);
  ASSERT_EQ(CRetiree::LineTail(), follower);

  Hero()->Whistle().SetActive(true);
  Hero()->Whistle().Update(kFrame);
  ASSERT_EQ(wearer->GetState(), CWhistle::kStunnedState);
  ASSERT_EQ(follower->GetState(), CRetiree::kFollowing) << "out of the whistle's reach";
  EXPECT_EQ(CRetiree::LineTail(), nullptr);
  Frame();
  EXPECT_EQ(follower->GetState(), CRetiree::kWalking);
  EXPECT_EQ(follower->Leader(), nullptr);
  // Back on its feet the one that wore the hat leads nobody.
  Frames(32 * 9);
  EXPECT_NE(wearer->GetState(), CWhistle::kStunnedState);
  EXPECT_NE(follower->GetState(), CRetiree::kFollowing);
  EXPECT_EQ(CRetiree::LineTail(), nullptr);
}

} // namespace
} // namespace quill::test
