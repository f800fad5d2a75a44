#include "game/level/CLevelExit.h"
#include "support/game/HeroTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quill::test {
namespace {

constexpr float kPi = 3.14159265f;

// A whole run of the game through the game object on the headless window, the player's
// keys and mouse fed through the window: walking, grabbing, carrying, nudging,
// shooting, boarding a group with Space, the next wave and the next level.
class HeroRunTest : public HeroTest {
protected:
  // Turns the hero (through its facing, as the mouse does) to look at `retiree` from
  // `distance` away on the side it came from.
  void StandBefore(CRetiree& retiree, float distance) {
    const CVector3 at = retiree.GetPosition();
    CVector3 from = Hero()->GetPosition() - at;
    from.y = 0.0f;
    if (from.Length() < 1e-3f) {
      from = CVector3(0.0f, 0.0f, 1.0f);
    }
    from.Normalize();
    const float x = at.x + from.x * distance;
    const float z = at.z + from.z * distance;
    // Facing f looks along (sin f, 0, cos f).
    float facing = std::atan2(at.x - x, at.z - z);
    if (facing < 0.0f) {
      facing += 2.0f * kPi;
    }
    PlaceHero(x, z, facing);
  }
  CRetiree* Nearest() const {
    CRetiree* best = nullptr;
    float bestDistance = 1e9f;
    for (IGameObject* object : registry.Objects()) {
      if (object->GetType() != GameObjectType::Retiree) {
        continue;
      }
      auto* const retiree = static_cast<CRetiree*>(object);
      const float d = (retiree->GetPosition() - Hero()->GetPosition()).Length();
      if (d < bestDistance) {
        best = retiree;
        bestDistance = d;
      }
    }
    return best;
  }
  std::size_t Bullets() const {
    std::size_t n = 0;
    for (IGameObject* object : registry.Objects()) {
      n += object->GetType() == GameObjectType::TapiocaBullet ? 1 : 0;
    }
    return n;
  }
};

TEST_F(HeroRunTest, WalkGrabCarryNudgeShootScoreNextWaveAndAnotherLevel) {
  WriteWaves({{WaveSpec{1, OnPoints(2)}, WaveSpec{1, OnPoints(2)}}, {WaveSpec{1, OnPoints(2)}}});
  WriteLevel(0, Room(2));
  WriteLevel(1, Room(2));
  Start();
  Feed().SetActive(true);
  RunCountdown();
  game.SetControlsEnabled(true); // the HUD's "G   O"
  Frame();
  CRur* hero = Hero();
  ASSERT_NE(hero, nullptr);
  ASSERT_EQ(hero->GetActionState(), CRur::kFree);

  // Walk: W held for half a second, then turn with the mouse.
  const CVector3 start = hero->GetPosition();
  Feed().Key(plat::keys::W, true);
  Frames(16);
  Feed().Key(plat::keys::W, false);
  Frame();
  EXPECT_GT((hero->GetPosition() - start).Length(), 30.0f);
  EXPECT_EQ(hero->CurrentClip(), CRur::kIdleClip);
  const float facing = hero->Facing();
  Feed().MouseMove(250, 0);
  Frame();
  EXPECT_NEAR(std::fabs(hero->Facing() - facing), 0.5f, 1e-4f);

  // Grab the nearest retiree: stand before it and click.
  CRetiree* target = Nearest();
  ASSERT_NE(target, nullptr);
  StandBefore(*target, 20.0f);
  Frame();
  for (int i = 0; i < 10 && hero->GrabCandidate() == nullptr; ++i) {
    StandBefore(*target, 20.0f);
    Frame();
  }
  ASSERT_NE(hero->GrabCandidate(), nullptr);
  CRetiree* const grabbed = hero->GrabCandidate();
  Click(0);
  ASSERT_EQ(hero->GetActionState(), CRur::kHolding);
  ASSERT_EQ(hero->HeldRetiree(), grabbed);
  // Carry: the turn, the walk-up and the alignment bring it into the hero's hands.
  for (int i = 0; i < 120 && grabbed->GetState() != 1; ++i) {
    Frame();
  }
  ASSERT_EQ(grabbed->GetState(), 1);
  Feed().MouseMove(-100, 0);
  Frames(4);
  EXPECT_EQ(hero->HeldRetiree(), grabbed);
  // Nudge it away.
  const CRetiree* const nudged = grabbed;
  Click(0);
  for (int i = 0; i < 60 && hero->GetActionState() == CRur::kHolding; ++i) {
    Frame();
  }
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  EXPECT_EQ(hero->HeldRetiree(), nullptr);
  (void)nudged;

  // Shoot: draw, fire, and the cup flies and lands.
  Click(1);
  ASSERT_TRUE(hero->GunDrawn());
  Frames(9);
  Click(1);
  for (int i = 0; i < 60 && Bullets() == 0; ++i) {
    Frame();
  }
  ASSERT_EQ(Bullets(), 1u);
  Frames(60);
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);

  // Score: both arrive at the front of the line and the player presses Space.
  std::vector<CRetiree*> group = Retirees();
  ASSERT_FALSE(group.empty());
  for (CRetiree* retiree : group) {
    retiree->SetState(CRetiree::kWaitingAtLine);
    CEventSystem::GetInstance()->PostEvent(CEndline::kArrivedEvent,
                                           reinterpret_cast<std::uintptr_t>(retiree));
  }
  Frame();
  Tap(plat::keys::Space);
  Frames(2);
  EXPECT_GT(play.Score(), 0u);
  EXPECT_GE(play.SavedCount(), 1u);

  // The next wave, as the wave-pass state leads on; the HUD's countdown turns the
  // controls off.
  play.LoadWave(1, true, false);
  game.SetControlsEnabled(false);
  Frames(2);
  EXPECT_EQ(play.CurrentWave(), 1);
  EXPECT_EQ(Hero(), hero) << "the same level keeps its hero";
  EXPECT_EQ(hero->GetActionState(), CRur::kWaiting);
  EXPECT_EQ(hero->Facing(), 3.14159274f);
  RunCountdown();
  game.SetControlsEnabled(true);
  Feed().Key(plat::keys::S, true);
  Frames(4);
  Feed().Key(plat::keys::S, false);
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);

  // Another level: a new hero, walking and shooting there too.
  play.LoadWave(2, true, false);
  game.SetControlsEnabled(false);
  Frames(2);
  EXPECT_EQ(play.CurrentLevel(), 1);
  // The level opens on the scene view; the player is back behind the hero to walk.
  EXPECT_EQ(CCamera::GetInstance().GetMode(), CCamera::kSceneView);
  CCamera::GetInstance().SetMode(CCamera::kFollow);
  hero = Hero();
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(CCamera::GetInstance().Target(), &hero->World());
  RunCountdown();
  game.SetControlsEnabled(true);
  Frame();
  const CVector3 there = hero->GetPosition();
  Feed().Key(plat::keys::W, true);
  Feed().Key(plat::keys::A, true);
  Frames(8);
  Feed().Key(plat::keys::W, false);
  Feed().Key(plat::keys::A, false);
  Frame();
  EXPECT_GT((hero->GetPosition() - there).Length(), 10.0f);
  Click(1);
  Frames(9);
  Click(1);
  Frames(60);
  EXPECT_FALSE(hero->GunDrawn());
  // Leaving the play state takes the world down; the camera is let go of.
  game.ChangeState(&other);
  EXPECT_EQ(CCamera::GetInstance().Target(), nullptr);
  Frames(2);
}

// Space pressed on the frame in which the wave's time runs out is heard by the end line
// at the next frame, with the wave-fail screen on top: the group waiting at the front
// stays where it is rather than walking off uncounted with the door open behind it.
TEST_F(HeroRunTest, SpaceOnTheLastFrameOfAWaveSendsNobodyOffUncounted) {
  WriteWaves({{WaveSpec{2, OnPoints(2), 1.0f}}});
  WriteLevel(0, Room(2));
  Start();
  Feed().SetActive(true);
  RunCountdown();
  game.SetControlsEnabled(true);
  const std::vector<CRetiree*> group = Retirees();
  ASSERT_EQ(group.size(), 2u);
  for (CRetiree* retiree : group) {
    retiree->SetState(CRetiree::kWaitingAtLine);
    CEventSystem::GetInstance()->PostEvent(CEndline::kArrivedEvent,
                                           reinterpret_cast<std::uintptr_t>(retiree));
  }
  Frame();
  while (play.Remaining() - kFrame >= 0.0f) {
    Frame();
  }
  Tap(plat::keys::Space);
  ASSERT_NE(game.TopState(), &play) << "the wave is over";
  Frame();
  EXPECT_EQ(FollowUps(), std::vector<std::string>{"Fail"});
  for (CRetiree* retiree : group) {
    EXPECT_EQ(retiree->GetState(), CRetiree::kWaitingAtLine);
  }
  EXPECT_EQ(play.SavedCount(), 0u);
  EXPECT_EQ(play.Endline().DepartingCount(), 0);
  ASSERT_NE(play.Endline().ExitDoor(), nullptr);
  EXPECT_FALSE(play.Endline().ExitDoor()->IsOpen());
}

} // namespace
} // namespace quill::test
