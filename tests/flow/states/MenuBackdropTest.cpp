#include "engine/render/CCamera.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CMenuBackdrop.h"
#include "game/actors/CEndline.h"
#include "game/play/CTestingState.h"
#include "support/flow/FrontEndFixture.h"

#include <gtest/gtest.h>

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
  backdrop_.SpawnRetiree(2);
  backdrop_.ShutdownEndline();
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

} // namespace
} // namespace quill::test
