#include "engine/render/CCamera.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CMenuBackdrop.h"
#include "game/actors/CEndline.h"
#include "game/actors/CRetiree.h"
#include "game/play/CTestingState.h"
#include "support/flow/FrontEndFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace quill::test {
namespace {

// The menu's real backdrop under a camera of the test's own.
class MenuBackdropTest : public FrontEndTest {
protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    services_.camera = &camera_;
    installed_.reset();
    installed_.emplace(services_);
    game_->SetServices(services_);
  }
  void TearDown() override {
    // The backdrop's retirees belong to the registry, which outlives the test.
    CObjectRegistry::GetInstance()->DestroyAllObjects();
    FrontEndTest::TearDown();
  }

  static std::vector<CRetiree*> Retirees() {
    std::vector<CRetiree*> out;
    for (IGameObject* const object : CObjectRegistry::GetInstance()->Objects()) {
      if (object->GetType() == GameObjectType::Retiree) {
        out.push_back(static_cast<CRetiree*>(object));
      }
    }
    return out;
  }

  CCamera camera_;
  CMenuBackdrop backdrop_;
};

TEST_F(MenuBackdropTest, PlacesTheCameraItsViewAndEndsItsBlend) {
  Start(&other_);
  camera_.SetHasTarget(true);
  CMatrix view;
  view.SetIdentity();
  view.m[3][0] = 12.0f;
  backdrop_.PlaceCamera(view);
  EXPECT_FALSE(camera_.HasTargetFlag());
  EXPECT_EQ(camera_.View().m[3][0], 12.0f);
  EXPECT_EQ(backdrop_.CameraView().m[3][0], 12.0f);
  EXPECT_EQ(camera_.GetMode(), CCamera::kUnplaced);
  EXPECT_TRUE(camera_.InTransition());
  backdrop_.EndCameraBlend();
  EXPECT_FALSE(camera_.InTransition());
}

TEST_F(MenuBackdropTest, AMissingLevelLoadsNothingAndClears) {
  Start(&other_);
  EXPECT_EQ(backdrop_.Level(), nullptr);
  backdrop_.LoadLevel("Level1/Level.meb");
  ASSERT_NE(backdrop_.Level(), nullptr);
  EXPECT_TRUE(backdrop_.Level()->MeshObjects().empty());
  backdrop_.ClearLevelTables();
  EXPECT_TRUE(backdrop_.Level()->MeshObjects().empty());
  backdrop_.ShutdownEndline();
}

// A retiree asked for comes at the origin, walking, drawn, owned by the registry, outside
// play; it wanders off as the registry updates it. A kind outside 1 to 3 brings none.
TEST_F(MenuBackdropTest, ASpawnedRetireeWalksOffFromTheOriginOutsidePlay) {
  Start(&other_);
  backdrop_.SpawnRetiree(0);
  backdrop_.SpawnRetiree(4);
  EXPECT_TRUE(Retirees().empty());
  backdrop_.SpawnRetiree(2);
  const std::vector<CRetiree*> retirees = Retirees();
  ASSERT_EQ(retirees.size(), 1u);
  CRetiree& retiree = *retirees[0];
  EXPECT_EQ(retiree.Kind(), CRetiree::kWalker);
  EXPECT_TRUE(retiree.IsOutsidePlay());
  EXPECT_FALSE(retiree.IsPreview());
  EXPECT_EQ(retiree.GetState(), CRetiree::kWalking);
  EXPECT_EQ(retiree.GetPosition().x, 0.0f);
  EXPECT_EQ(retiree.GetPosition().z, 0.0f);
  const auto& drawn = CObjectRegistry::GetInstance()->AnimatedInstances();
  ASSERT_EQ(drawn.count(retiree.GetID()), 1u);
  EXPECT_TRUE(drawn.at(retiree.GetID())->visible);
  for (int i = 0; i < 30; ++i) {
    CObjectRegistry::GetInstance()->UpdateObjects(kFrame);
  }
  const CVector3 now = retiree.GetPosition();
  EXPECT_GT(now.x * now.x + now.z * now.z, 1.0f) << "it has walked";
}

// The menu's level hands its end line's points to the play state's line, which lets go
// of them when the menu leaves.
TEST_F(MenuBackdropTest, LeavingLetsThePlayStatesEndLineGo) {
  Start(&other_);
  CEndline& line = CTestingState::GetInstance().Endline();
  line.AddSlotPoint(CVector3(0.0f, 0.0f, 10.0f));
  line.AddSlotPoint(CVector3(5.0f, 0.0f, 10.0f));
  ASSERT_EQ(line.SlotPoints().size(), 2u);
  backdrop_.ShutdownEndline();
  EXPECT_TRUE(line.SlotPoints().empty());
  EXPECT_FALSE(line.IsSlotFree(0));
}

TEST_F(MenuBackdropTest, TheMenuSwaysTheRealCamera) {
  FrontEndWorld world = CFrontEndFlow::GetInstance().World();
  world.backdrop = &backdrop_;
  CFrontEndFlow::GetInstance().SetWorld(world);
  Start();
  // Entered: the view looks from (280, 40, 110) at the origin.
  const CMatrix first = camera_.View();
  Frame(0.05f);
  Frame(0.05f);
  EXPECT_NE(camera_.View().m[3][0], first.m[3][0]);
  EXPECT_EQ(camera_.GetMode(), CCamera::kUnplaced);
  EXPECT_FALSE(camera_.HasTargetFlag());
}

// The menu brings a Wheeler as it opens and one more retiree each time its camera moves
// on to the next corner, every 60 seconds.
TEST_F(MenuBackdropTest, TheMenuBringsAWheelerAndOneMoreRetireeAMinute) {
  FrontEndWorld world = CFrontEndFlow::GetInstance().World();
  world.backdrop = &backdrop_;
  CFrontEndFlow::GetInstance().SetWorld(world);
  Start();
  ASSERT_EQ(Retirees().size(), 1u);
  EXPECT_EQ(Retirees()[0]->Kind(), CRetiree::kWheeler);
  // The game takes at most a twentieth of a second a frame.
  for (int i = 0; i < 59 * 20; ++i) {
    Frame(0.05f);
  }
  EXPECT_EQ(Retirees().size(), 1u);
  for (int i = 0; i < 2 * 20; ++i) {
    Frame(0.05f);
  }
  ASSERT_EQ(Retirees().size(), 2u);
  EXPECT_TRUE(CRetiree::IsValidKind(Retirees()[1]->Kind()));
  EXPECT_TRUE(Retirees()[1]->IsOutsidePlay());
}

} // namespace
} // namespace quill::test
