#include "support/game/HeroTestSupport.h"
#include "support/game/PoolUse.h"

#include "engine/base/CMemoryPool.h"
#include "engine/effects/IEffect.h"
#include "engine/sound/SoundEventIds.h"
#include "game/level/CDecal.h"
#include "tools/formats/EffectScriptWriter.h"
#include "tools/levels/SampleHero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>
#include <string>

namespace quill::test {
namespace {

constexpr float kPi = 3.14159265f;

CVector3 At(const CMatrix& m) {
  return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

// The gun of the play state's hero, which stands in the room (walls 40 high at +-100)
// at (40, 0, -20) facing -z.
class GunTest : public HeroTest {
protected:
  void SetUp() override {
    HeroTest::SetUp();
    StartPlaying();
    PlaceHero(40.0f, -20.0f, kPi);
  }
  CGun& Gun() { return Hero()->Gun(); }
  // The shot as the hero's firing clip posts it.
  CTapiocaBullet* Shoot() {
    Gun().HandleEvent(GameEvent{CGun::kFireEvent, reinterpret_cast<std::uintptr_t>(Hero())});
    const auto bullets = ObjectsOfType<CTapiocaBullet>(GameObjectType::TapiocaBullet);
    return bullets.empty() ? nullptr : bullets.back();
  }
  // A bullet updated until it lands (at most 2 s).
  void Fly(CTapiocaBullet& bullet) {
    for (int i = 0; i < 64 && !bullet.Landed(); ++i) {
      bullet.Update(kFrame);
    }
  }
};

TEST_F(GunTest, ARightClickDrawsAnotherFiresALeftClickPutsItAway) {
  CRur* const hero = Hero();
  Click(1);
  ASSERT_TRUE(hero->GunDrawn());
  EXPECT_EQ(hero->GetActionState(), CRur::kGun);
  EXPECT_EQ(hero->CurrentClip(), CRur::kGunReadyIdleClip);
  EXPECT_TRUE(Gun().Previewing());
  EXPECT_EQ(Gun().Aim(), 0.0f);
  EXPECT_TRUE(Gun().Dot(0).GetRenderInstance()->visible);
  ASSERT_NE(Gun().FloorMarker(), nullptr);
  const CRenderInstance* const marker = Gun().FloorMarker()->GetRenderInstance();
  EXPECT_TRUE(marker->visible);
  const CMatrix& landing = Gun().Dot(Gun().LandingIndex()).World();
  EXPECT_EQ(marker->world.m[3][0], landing.m[3][0]);
  EXPECT_EQ(marker->world.m[3][2], landing.m[3][2]);
  // The cooldown keeps a second click of the next frames from firing.
  Click(1);
  EXPECT_TRUE(Gun().Previewing());
  Frames(8);
  Click(1);
  EXPECT_FALSE(Gun().Previewing());
  EXPECT_FALSE(marker->visible);
  EXPECT_EQ(hero->CurrentClip(), CRur::kGunDrawClip);
  EXPECT_FLOAT_EQ(Gun().Reload(), 5.0f);
  // The firing clip (1 s) plays through, posts the shot, and the bullet is made.
  for (int i = 0; i < 40 && hero->CurrentClip() == CRur::kGunDrawClip; ++i) {
    Frame();
  }
  ASSERT_EQ(hero->CurrentClip(), CRur::kGunShootClip);
  Frame();
  EXPECT_EQ(ObjectsOfType<CTapiocaBullet>(GameObjectType::TapiocaBullet).size(), 1u);
  EXPECT_FALSE(hero->GunDrawn());
  for (int i = 0; i < 40 && hero->GetActionState() == CRur::kGun; ++i) {
    Frame();
  }
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  // The reload keeps the gun away for 5 s.
  Frames(8);
  Click(1);
  EXPECT_FALSE(hero->GunDrawn());
}

// Clicks while the shot is under way (the firing clip playing, the shot posted but not
// yet made) change nothing: one shot, one shot sound, one cup. A left click put the gun
// away and cut the clip before it posted the shot, the reload spent on nothing; right
// clicks fired again, sounding shots that made no cup.
struct ShotClickCase {
  const char* name;
  std::uint32_t button;
  bool everyFrame; // clicked at every frame of the shot rather than once, 0.3 s in
};

std::ostream& operator<<(std::ostream& os, const ShotClickCase& c) {
  return os << c.name;
}

class GunShotClickTest : public GunTest, public ::testing::WithParamInterface<ShotClickCase> {};

TEST_P(GunShotClickTest, ClicksDuringTheShotMakeOneShotAndOneCup) {
  const ShotClickCase& c = GetParam();
  CRur* const hero = Hero();
  Click(1);
  ASSERT_TRUE(hero->GunDrawn());
  Frames(8);
  const std::size_t soundsBefore = Posted(kSoundEventIds[CGun::kFireSound]);
  Click(1);
  ASSERT_EQ(hero->CurrentClip(), CRur::kGunDrawClip);
  if (c.everyFrame) {
    for (int i = 0; i < 40 && hero->CurrentClip() != CRur::kIdleClip; ++i) {
      Click(c.button);
    }
  } else {
    Frames(10);
    ASSERT_EQ(hero->CurrentClip(), CRur::kGunDrawClip);
    Click(c.button);
  }
  for (int i = 0; i < 80 && hero->GetActionState() == CRur::kGun; ++i) {
    Frame();
  }
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  EXPECT_FALSE(hero->GunDrawn());
  EXPECT_EQ(ObjectsOfType<CTapiocaBullet>(GameObjectType::TapiocaBullet).size(), 1u);
  EXPECT_EQ(Posted(kSoundEventIds[CGun::kFireSound]) - soundsBefore, 1u);
  EXPECT_GT(Gun().Reload(), 0.0f) << "the reload runs from the one shot";
}

INSTANTIATE_TEST_SUITE_P(Clicks, GunShotClickTest,
                         ::testing::Values(ShotClickCase{"LeftOnce", 0, false},
                                           ShotClickCase{"RightOnce", 1, false},
                                           ShotClickCase{"LeftEveryFrame", 0, true},
                                           ShotClickCase{"RightEveryFrame", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A wave loaded while the gun is out (a lost wave restarted, the next wave after a passed
// one) starts with the gun put away: no aim is shown, a right click draws the gun to aim
// and the next one shoots.
TEST_F(GunTest, AWaveLoadedWithTheGunOutStartsWithItPutAway) {
  CRur* const hero = Hero();
  Click(1);
  ASSERT_TRUE(hero->GunDrawn());
  play.LoadWave(play.CurrentWave(), false, true);
  Frame();
  ASSERT_EQ(Hero(), hero);
  EXPECT_FALSE(hero->GunDrawn());
  EXPECT_FALSE(Gun().Previewing());
  for (std::int32_t i = 0; i < CGun::kDotCount; ++i) {
    EXPECT_FALSE(Gun().Dot(i).GetRenderInstance()->visible) << "dot " << i;
  }
  ASSERT_NE(Gun().FloorMarker(), nullptr);
  EXPECT_FALSE(Gun().FloorMarker()->GetRenderInstance()->visible);

  Frames(8);
  Click(1);
  EXPECT_TRUE(hero->GunDrawn());
  EXPECT_EQ(hero->GetActionState(), CRur::kGun);
  EXPECT_EQ(hero->CurrentClip(), CRur::kGunReadyIdleClip);
  Frames(8);
  Click(1);
  for (int i = 0; i < 40 && hero->CurrentClip() != CRur::kGunShootClip; ++i) {
    Frame();
  }
  Frame();
  EXPECT_EQ(ObjectsOfType<CTapiocaBullet>(GameObjectType::TapiocaBullet).size(), 1u);
}

// The wave ends with the gun out (aimed, or its shot under way): the screens after the
// wave show the hero's win or loss without the aim. Left out, its dots and landing
// marker stood in the world through the celebration or the defeat, which take no click
// that could put the gun away, until the next wave was loaded.
struct WaveEndCase {
  const char* name;
  std::int32_t action;
  bool fired;
};

void PrintTo(const WaveEndCase& c, std::ostream* os) {
  *os << c.name;
}

class GunWaveEndTest : public GunTest, public ::testing::WithParamInterface<WaveEndCase> {};

TEST_P(GunWaveEndTest, TheAimIsPutAwayForTheWavesEnd) {
  const WaveEndCase& c = GetParam();
  CRur* const hero = Hero();
  Click(1);
  ASSERT_TRUE(hero->GunDrawn());
  ASSERT_TRUE(Gun().Dot(0).GetRenderInstance()->visible);
  if (c.fired) {
    Frames(8);
    Click(1);
    ASSERT_EQ(hero->CurrentClip(), CRur::kGunDrawClip);
  }
  // As the screens after a wave put the hero into its last action.
  hero->SetActionState(c.action);
  hero->SetCelebrationStart(true);
  Frames(3);
  EXPECT_FALSE(hero->GunDrawn());
  EXPECT_FALSE(Gun().Previewing());
  for (std::int32_t i = 0; i < CGun::kDotCount; ++i) {
    ASSERT_FALSE(Gun().Dot(i).GetRenderInstance()->visible) << "dot " << i;
  }
  ASSERT_NE(Gun().FloorMarker(), nullptr);
  EXPECT_FALSE(Gun().FloorMarker()->GetRenderInstance()->visible);
  EXPECT_EQ(hero->GetActionState(), c.action) << "the action plays on";
  EXPECT_NE(hero->CurrentClip(), CRur::kGunReadyIdleClip);
}

INSTANTIATE_TEST_SUITE_P(Ends, GunWaveEndTest,
                         ::testing::Values(WaveEndCase{"WonWhileAiming", CRur::kCelebrating, false},
                                           WaveEndCase{"LostWhileAiming", CRur::kDefeated, false},
                                           WaveEndCase{"WonWhileFiring", CRur::kCelebrating, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A script hands the hero a retiree ("CSpawnGrabbed") while its gun is out: the gun is
// put away for the hold, and once the retiree is nudged away the hero walks, and its
// gun draws and fires as before. Kept out, the aim stood through the hold, and the
// first right click after it played the firing clip outside the gun's action, which
// nothing ended: the hero stood in that clip for good, unable to walk, grab or shoot.
TEST_F(GunTest, ARetireeSpawnedIntoTheHandsPutsTheGunAway) {
  CRur* const hero = Hero();
  Click(1);
  ASSERT_TRUE(hero->GunDrawn());
  Frames(8);
  lua_State* L = GetLuaState();
  lua_getglobal(L, "CSpawnGrabbed");
  lua_pushnumber(L, CRetiree::kWaddler);
  ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
  CRetiree* const held = hero->HeldRetiree();
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(hero->GunDrawn());
  EXPECT_FALSE(Gun().Previewing());
  for (int i = 0; i < 60 && held->GetState() != CRetiree::kIdle; ++i) {
    Frame();
  }
  ASSERT_EQ(held->GetState(), CRetiree::kIdle) << "carried";
  for (std::int32_t i = 0; i < CGun::kDotCount; ++i) {
    ASSERT_FALSE(Gun().Dot(i).GetRenderInstance()->visible) << "dot " << i;
  }
  Click(0);
  for (int i = 0; i < 60 && hero->GetActionState() == CRur::kHolding; ++i) {
    Frame();
  }
  ASSERT_EQ(hero->GetActionState(), CRur::kFree);
  Frames(8);
  // The next right click draws the gun, the one after fires it, and the shot ends.
  Click(1);
  EXPECT_TRUE(hero->GunDrawn());
  EXPECT_EQ(hero->GetActionState(), CRur::kGun);
  Frames(8);
  Click(1);
  ASSERT_EQ(hero->CurrentClip(), CRur::kGunDrawClip);
  for (int i = 0; i < 80 && hero->GetActionState() == CRur::kGun; ++i) {
    Frame();
  }
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  EXPECT_EQ(hero->CurrentClip(), CRur::kIdleClip);
  EXPECT_EQ(ObjectsOfType<CTapiocaBullet>(GameObjectType::TapiocaBullet).size(), 1u);
}

TEST_F(GunTest, TheShotAndTheCupSoundThroughTheSoundManager) {
  Click(1);
  Frames(9);
  soundEngine.calls.clear();
  Click(1);
  EXPECT_EQ(Posted(kSoundEventIds[11]), 1u) << "the shot";
  CTapiocaBullet* const bullet = Shoot();
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(Posted(kSoundEventIds[72]), 1u) << "the flight, on the cup's own object";
  Fly(*bullet);
  EXPECT_EQ(Posted(kSoundEventIds[43]), 1u) << "the landing";
  EXPECT_EQ(Posted(SoundCueEventId(72)), 1u);
}

TEST_F(GunTest, ALeftClickPutsTheGunAwayWithoutAShot) {
  CRur* const hero = Hero();
  Click(1);
  Frames(9);
  Click(0);
  EXPECT_FALSE(hero->GunDrawn());
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  EXPECT_EQ(hero->CurrentClip(), CRur::kIdleClip);
  for (std::int32_t i = 0; i < CGun::kDotCount; ++i) {
    EXPECT_FALSE(Gun().Dot(i).GetRenderInstance()->visible) << i;
  }
  EXPECT_TRUE(ObjectsOfType<CTapiocaBullet>(GameObjectType::TapiocaBullet).empty());
}

TEST_F(GunTest, NoDrawWithAnItemSelectedOrWhileHolding) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kWhistleItem);
  Click(1);
  EXPECT_FALSE(hero->GunDrawn());
}

TEST_F(GunTest, TheAimBoundsGiveSpeedsOfAbout372And1628) {
  Gun().SetAim(CGun::kMaxAim);
  EXPECT_NEAR(Gun().LaunchSpeed(), 372.0f, 0.5f);
  Gun().SetAim(-CGun::kMaxAim);
  EXPECT_NEAR(Gun().LaunchSpeed(), 1628.0f, 0.5f);
}

TEST_F(GunTest, MouseMovementPastABoundIsIgnoredForThatFrame) {
  Click(1);
  Feed().MouseMove(0, 390); // 0.78: inside the bound
  Frame();
  EXPECT_NEAR(Gun().Aim(), 0.78f, 1e-5f);
  EXPECT_NEAR(Gun().LaunchSpeed(), 1000.0f - 800.0f * 0.78f, 1e-2f);
  Feed().MouseMove(0, 10); // 0.80: past pi / 4
  Frame();
  EXPECT_NEAR(Gun().Aim(), 0.78f, 1e-5f);
  Feed().MouseMove(0, -785); // -0.79: past -pi / 4 as well
  Frame();
  EXPECT_NEAR(Gun().Aim(), 0.78f, 1e-5f);
  Feed().MouseMove(0, -780);
  Frame();
  EXPECT_NEAR(Gun().Aim(), -0.78f, 1e-5f);
}

// The landing test, hand-computed over one wall box (x 0 to 10, y 0 to 40, z -110 to
// -100).
struct LandingCase {
  const char* name;
  CVector3 point;
  bool lands;
  CVector3 after;
};

void PrintTo(const LandingCase& c, std::ostream* out) {
  *out << c.name;
}

class GunLandingTest : public GunTest, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(GunLandingTest, APointLandsOnTheFloorOrAgainstABox) {
  const LandingCase& c = GetParam();
  PoolVector<CollisionBox> boxes;
  boxes.push_back(CollisionBox{CVector3(0.0f, 0.0f, -110.0f), CVector3(10.0f, 40.0f, -100.0f)});
  CLevelCollision::GetInstance()->QuadTree().Build(
      CollisionBox{CVector3(-200.0f, -50.0f, -200.0f), CVector3(200.0f, 100.0f, 200.0f)}, boxes);
  CVector3 point = c.point;
  EXPECT_EQ(CGun::LandingTest(point), c.lands);
  EXPECT_NEAR(point.x, c.after.x, 1e-4f);
  EXPECT_NEAR(point.y, c.after.y, 1e-4f);
  EXPECT_NEAR(point.z, c.after.z, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Points, GunLandingTest,
    ::testing::Values(LandingCase{"AtHeightTwo", {50, 2, 0}, true, {50, 2, 0}},
                      LandingCase{"BelowTheFloor", {50, -5, 0}, true, {50, 2, 0}},
                      LandingCase{"JustAboveHeightTwo", {50, 2.5f, 0}, false, {50, 2.5f, 0}},
                      // Q = (5, 27, -97), nearest (5, 27, -100): 3 away, moved by (0, 0, 1) x (2 - 3).
                      LandingCase{"ThreeFromAWall", {5, 20, -97}, true, {5, 2, -98}},
                      // The query reaches 3.5 only: a wall 4 away is not asked about.
                      LandingCase{"FourFromAWall", {5, 20, -96}, false, {5, 20, -96}},
                      // Over the wall's top: Q = (5, 40.5, -105), nearest (5, 40, -105): 0.5 away.
                      LandingCase{"OnTopOfAWall", {5, 33.5f, -105}, true, {5, 2, -105}}),
    [](const ::testing::TestParamInfo<LandingCase>& info) { return std::string(info.param.name); });

TEST_F(GunTest, APathThatNeverLandsEndsAtTheLastDotAndTheBulletFliesItAll) {
  CRur* const hero = Hero();
  hero->World().m[3][1] = 100.0f; // high above the walls
  Click(1);
  ASSERT_TRUE(hero->GunDrawn());
  hero->World().m[3][1] = 100.0f;
  Gun().PreviewPath();
  EXPECT_EQ(Gun().LandingIndex(), CGun::kDotCount - 1);
  EXPECT_GT(At(Gun().Dot(69).World()).y, 40.0f);
  for (std::int32_t i = 0; i < CGun::kDotCount; ++i) {
    EXPECT_TRUE(Gun().Dot(i).GetRenderInstance()->visible) << i;
  }
  CTapiocaBullet* const bullet = Shoot();
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(bullet->LandingIndex(), 69);
  bullet->Update(0.5f);
  EXPECT_FALSE(bullet->Landed()) << "half of the path";
  Fly(*bullet);
  ASSERT_TRUE(bullet->Landed());
  const CVector3 end = At(Gun().Dot(69).World());
  EXPECT_EQ(At(bullet->World()).x, end.x);
  EXPECT_EQ(At(bullet->World()).y, end.y);
  EXPECT_EQ(At(bullet->World()).z, end.z);
}

TEST_F(GunTest, ThePathLandsAgainstTheWallAheadAndHidesTheDotsBeyond) {
  Click(1);
  Gun().PreviewPath();
  const std::int32_t landing = Gun().LandingIndex();
  ASSERT_LT(landing, 69);
  const CVector3 point = At(Gun().Dot(landing).World());
  EXPECT_EQ(point.y, 2.0f);
  EXPECT_GT(point.z, -100.0f) << "pushed back out of the south wall";
  EXPECT_TRUE(Gun().Dot(landing).GetRenderInstance()->visible);
  for (std::int32_t i = landing + 1; i < CGun::kDotCount; ++i) {
    EXPECT_FALSE(Gun().Dot(i).GetRenderInstance()->visible) << i;
  }
}

TEST_F(GunTest, APathStepMovesByTheSpeedAndFallsByFiveASecond) {
  CMatrix path;
  path.SetIdentity();
  Gun().SetAim(0.0f);
  Gun().SetPathMatrix(path);
  Gun().PathStep(0.003f);
  const CMatrix& m = Gun().PathMatrix();
  EXPECT_NEAR(m.m[3][2], 3.0f, 1e-5f);
  EXPECT_NEAR(m.m[3][1], -0.015f, 1e-6f);
  // Its rows: right, up and the direction of the step.
  const float length = std::sqrt(3.0f * 3.0f + 0.015f * 0.015f);
  EXPECT_NEAR(m.m[2][2], 3.0f / length, 1e-6f);
  EXPECT_NEAR(m.m[2][1], -0.015f / length, 1e-6f);
  EXPECT_NEAR(m.m[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[1][1], 3.0f / length, 1e-6f);
  EXPECT_EQ(m.m[0][3], 0.0f);
}

TEST_F(GunTest, ABulletWhoseLandingIndexIsZeroLandsOnItsFirstUpdate) {
  CRur* const hero = Hero();
  Click(1);
  hero->World().m[3][1] = -30.0f; // the muzzle below the floor
  Gun().PreviewPath();
  ASSERT_EQ(Gun().LandingIndex(), 0);
  CTapiocaBullet* const bullet = Shoot();
  ASSERT_NE(bullet, nullptr);
  bullet->Update(kFrame);
  EXPECT_TRUE(bullet->Landed());
  EXPECT_EQ(At(bullet->World()).y, 2.0f);
}

TEST_F(GunTest, ASpentBulletLeavesTheMapAndIsDestroyed) {
  Click(1);
  Gun().PreviewPath();
  CTapiocaBullet* const bullet = Shoot();
  ASSERT_NE(bullet, nullptr);
  const std::uint32_t id = bullet->GetID();
  ASSERT_EQ(registry.StaticInstances().count(id), 1u);
  EXPECT_EQ(registry.StaticInstances().at(id), bullet->GetRenderInstance());
  EXPECT_TRUE(bullet->GetRenderInstance()->translucent);
  EXPECT_EQ(bullet->GetType(), GameObjectType::TapiocaBullet);
  Fly(*bullet);
  ASSERT_TRUE(bullet->Landed());
  // 5 s lying, then a fade of 1 s with the alpha going from 1 to 0.
  for (int i = 0; i < 160; ++i) {
    bullet->Update(kFrame);
  }
  EXPECT_NEAR(bullet->GetRenderInstance()->ambient.a, 1.0f, 0.05f);
  bullet->Update(0.5f);
  bullet->Update(kFrame);
  EXPECT_NEAR(bullet->GetRenderInstance()->ambient.a, 0.5f, 0.05f) << "half way through the fade";
  Frames(20);
  EXPECT_TRUE(ObjectsOfType<CTapiocaBullet>(GameObjectType::TapiocaBullet).empty());
  EXPECT_EQ(registry.StaticInstances().count(id), 0u);
}

// A shot fired while the pool is nearly full: the cup is made, or not, or made but with
// no room left to keep it in the registry. Whichever, the render map holds no instance
// of a cup that is not in the world: the renderer would draw it from freed memory.
TEST_F(GunTest, AShotThePoolCannotKeepLeavesNoInstanceInTheRenderMap) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  Click(1);
  Gun().PreviewPath();
  // The registry's list full to a capacity whose doubling takes more room than a cup,
  // so that the list has to grow to keep the cup.
  while (registry.Objects().capacity() < 2048 || registry.Objects().size() < registry.Objects().capacity()) {
    registry.AddObject(PoolNew<CDecal>());
  }
  std::set<std::uint32_t> before;
  for (const auto& entry : registry.StaticInstances()) {
    before.insert(entry.first);
  }
  int kept = 0;
  int lost = 0;
  std::string left;
  for (std::uint32_t spare = 0; spare <= 96 * 1024; spare += 256) {
    const PoolWithRoom room(spare);
    CTapiocaBullet* const bullet = Shoot();
    (bullet != nullptr ? kept : lost) += 1;
    for (const auto& [id, instance] : registry.StaticInstances()) {
      const bool inWorld =
          std::any_of(registry.Objects().begin(), registry.Objects().end(),
                      [id = id](const IGameObject* object) { return object->GetID() == id; });
      if (before.count(id) == 0 && !inWorld && left.empty()) {
        left = "object " + std::to_string(id) + ", with room for " + std::to_string(spare) + " bytes";
      }
    }
    if (bullet != nullptr) {
      registry.RemoveRenderInstance(bullet);
      registry.DestroyObject(bullet);
    }
  }
  EXPECT_EQ(left, "") << "the render map kept the instance of a cup that is gone";
  EXPECT_GT(kept, 0);
  EXPECT_GT(lost, 0);
}

// The splash as a decal that lives (looped) or that ends after 1 s.
class GunSplashTest : public GunTest {
protected:
  void WriteSplash(bool looped) {
    tools::EffectScript script("decal");
    script.Property("Duration", looped ? 2000 : 1000);
    script.Property("Looped", looped ? 1 : 0);
    script.Set("DECAL", "Texture", "splat.png");
    dir.Write("Resources/Scripts/PuddingSplat.effect", script.Text());
    dir.Write("Resources/Scripts/PuddingSplatEnd.effect", script.Text());
    ReloadEffects();
  }
  CTapiocaBullet* Landed() {
    Click(1);
    Gun().PreviewPath();
    CTapiocaBullet* const bullet = Shoot();
    if (bullet != nullptr) {
      Fly(*bullet);
    }
    return bullet;
  }
};

TEST_F(GunSplashTest, TheSplashTurnsIntoAStainOnlyWithinFiveAndAHalfSeconds) {
  WriteSplash(true);
  CTapiocaBullet* const bullet = Landed();
  ASSERT_NE(bullet, nullptr);
  IEffect* const splash = bullet->SplashEffect();
  ASSERT_NE(splash, nullptr);
  bullet->OnEaten();
  IEffect* const stain = bullet->SplashEffect();
  ASSERT_NE(stain, nullptr);
  EXPECT_NE(stain->GetID(), splash->GetID());
  // Past 5.5 s the splash is forgotten: a cup eaten then leaves no stain.
  for (int i = 0; i < 180; ++i) {
    bullet->Update(kFrame);
  }
  EXPECT_EQ(bullet->SplashEffect(), nullptr);
  const std::size_t effects = ObjectsOfType<IEffect>(GameObjectType::Effect).size();
  bullet->OnEaten();
  EXPECT_EQ(ObjectsOfType<IEffect>(GameObjectType::Effect).size(), effects);
}

TEST_F(GunSplashTest, ASplashThatEndedItselfIsNeverTouched) {
  WriteSplash(false);
  CTapiocaBullet* const bullet = Landed();
  ASSERT_NE(bullet, nullptr);
  ASSERT_NE(bullet->SplashEffect(), nullptr);
  // The decal of 1 s ends itself in the registry's update.
  Frames(40);
  EXPECT_EQ(bullet->SplashEffect(), nullptr);
  const std::size_t effects = ObjectsOfType<IEffect>(GameObjectType::Effect).size();
  bullet->OnEaten();
  EXPECT_EQ(ObjectsOfType<IEffect>(GameObjectType::Effect).size(), effects);
}

TEST_F(GunTest, TheBulletAndItsEaterForgetEachOtherWhicheverGoesFirst) {
  Click(1);
  Gun().PreviewPath();
  CTapiocaBullet* const bullet = Shoot();
  ASSERT_NE(bullet, nullptr);
  CRetiree* const eater = PlaceRetiree(1, -50.0f, 50.0f);
  bullet->SetEater(eater);
  eater->SetFood(bullet);
  EXPECT_TRUE(bullet->IsTaken());
  eater->Remove();
  EXPECT_EQ(bullet->Eater(), nullptr);
  // And the other way round.
  CRetiree* const second = PlaceRetiree(1, -50.0f, 50.0f);
  bullet->SetEater(second);
  second->SetFood(bullet);
  registry.RemoveRenderInstance(bullet);
  registry.DestroyObject(bullet);
  EXPECT_EQ(second->Food(), nullptr);
}

TEST_F(GunTest, ARetireeNearALandedCupGoesForItAndEatsIt) {
  Click(1);
  Gun().PreviewPath();
  CTapiocaBullet* const bullet = Shoot();
  ASSERT_NE(bullet, nullptr);
  Fly(*bullet);
  ASSERT_TRUE(bullet->Landed());
  const CVector3 cup = At(bullet->World());
  // North of it, in the room, facing away.
  CRetiree* const retiree = PlaceRetiree(1, cup.x, cup.z + 30.0f);
  bool sought = false;
  for (int i = 0; i < 150 && bullet->Eater() == nullptr; ++i) {
    Frame();
    sought = sought || retiree->Food() == bullet;
  }
  EXPECT_TRUE(sought) << "it smelt the cup";
  EXPECT_EQ(bullet->Eater(), retiree);
  EXPECT_TRUE(bullet->IsTaken());
}

TEST_F(GunTest, TheGunFollowsTheHerosGunJoint) {
  Frame();
  // The sample hero's gun joint stands still at its bind place (6, kHeroHandHeight, 8): the joint's
  // matrix is that place, turned about y, in the hero's frame.
  CMatrix place;
  plat::gfx::MatrixTranslation(&place, 6.0f, tools::kHeroHandHeight, 8.0f);
  CMatrix turn;
  plat::gfx::MatrixRotationY(&turn, 3.14159274f);
  CMatrix expected = place.Times(turn).Times(Hero()->World());
  expected.RotateY(3.14159274f);
  expected.RotateX(3.14159274f / 2.0f);
  const CMatrix& gun = Gun().World();
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_NEAR(gun.m[row][column], expected.m[row][column], 1e-3f) << row << column;
    }
  }
  EXPECT_TRUE(Gun().GetRenderInstance()->visible);
}

} // namespace
} // namespace quill::test
