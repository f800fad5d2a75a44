/*
 * Drives a CCamera frame by frame and checks the modes, view, projection, listener and object
 * visibility that come out. The fixture supplies a fake world, a recording sound engine and a
 * temporary resource tree, and the tests reach them through the camera's pointers, the installed
 * services and the working directory. Offsets come from the ini file during Init, so a test writes
 * that file first, then sets the target, then calls Update, which places the view and moves any
 * blend forward. Expected views are built separately with the platform's look-at function and
 * compared element by element. The parameterised suites run one body over a table of blends,
 * spoilt offsets, offset texts or projections.
 */
#include "engine/render/CCamera.h"

#include "engine/base/GameServices.h"
#include "engine/core/CameraScript.h"
#include "engine/core/LuaHost.h"
#include "support/TempDir.h"
#include "support/engine/FakeCameraWorld.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/ScopedGameServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quill::test {
namespace {

using Scene = ICameraWorld::Scene;
using ObjectList = ICameraWorld::ObjectList;

// Gives the left-handed view matrix that a placed camera is expected to hold. Row 3 is the
// translation, and the columns of rows 0 to 2 are the view's right, up and forward axes, which is
// how the tests below index it.
CMatrix LookAt(const CVector3& eye, const CVector3& at, const CVector3& up) {
  CMatrix view;
  plat::gfx::MatrixLookAtLH(&view, eye, at, up);
  return view;
}

// Uses EXPECT rather than ASSERT, so one run reports every differing element. The tolerance is
// absolute, 1e-4 for axes and translation alike. A failure is reported at the line in this helper,
// and the test name tells which caller it was.
void ExpectMatrixNear(const CMatrix& actual, const CMatrix& expected) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-4f) << "element [" << r << "][" << c << "]";
    }
  }
}

// A camera over a fake world, with the sound engine's calls recorded and "Camera.ini"
// (when a test writes one) in the resource tree of a temporary folder.
class CameraTest : public ::testing::Test {
protected:
  // Members are built in the order they are declared, not in the order written here. MakeBin needs
  // dir_ to exist, and the services are given the address of engine, so both must stay declared
  // ahead of their users.
  CameraTest() : cwd_(MakeBin()), services_(WithSoundEngine(&engine)) {
    camera.SetWorld(&world);
    target.SetIdentity();
  }

  // The camera opens "../Resources/Scripts/Camera.ini", a path relative to the working directory.
  // Standing in "Bin" makes it resolve to the "Resources" folder beside it in the temporary tree,
  // where WriteIni puts the file.
  std::filesystem::path MakeBin() {
    std::filesystem::create_directories(dir_.Path() / "Bin");
    return dir_.Path() / "Bin";
  }
  // Must run before Init or Follow, since the offsets are read during Init.
  void WriteIni(const std::string& text) { dir_.Write("Resources/Scripts/Camera.ini", text); }

  // Follows `target` with the view placed, past the first blend.
  void Follow() {
    camera.Init(0.7853982f, 4.0f / 3.0f, 1.0f, 2000.0f);
    camera.SetTarget(&target);
    camera.SetHasTarget(true);
    // One second outlasts the 0.5 second blend the camera starts with. The short frame after it
    // then places the view with no blend left to mix in.
    camera.Update(1.0f);
    camera.Update(0.01f);
    // A failed ASSERT in a helper returns from the helper only; the calling test carries on.
    ASSERT_FALSE(camera.InTransition());
  }
  // Counts exact matches of the recorded name, so a test can check one kind of call without fixing
  // the order or number of the others.
  int Calls(const std::string& name) const {
    int n = 0;
    for (const std::string& call : engine.calls) {
      n += call == name ? 1 : 0;
    }
    return n;
  }

  // Destruction runs in reverse order: the camera goes first, while the world and target it points
  // to still exist, and the temporary folder goes last, after cwd_ has been destroyed.
  TempDir dir_;
  ScopedWorkingDir cwd_;
  RecordingSoundEngine engine;
  ScopedGameServices services_;
  FakeCameraWorld world;
  CMatrix target;
  CCamera camera;
};

// HasTarget and HasTargetFlag are two separate states: the first follows the pointer given to
// SetTarget, the second the flag set by SetHasTarget. Both matrices are identity until Init and an
// update fill them.
TEST_F(CameraTest, StartsInTheFollowModeWithItsBlendAndNoTarget) {
  EXPECT_EQ(camera.GetMode(), CCamera::kFollow);
  EXPECT_TRUE(camera.InTransition());
  EXPECT_FLOAT_EQ(camera.TransitionTimeLeft(), 0.5f);
  EXPECT_FALSE(camera.HasTarget());
  EXPECT_FALSE(camera.HasTargetFlag());
  CMatrix identity;
  identity.SetIdentity();
  ExpectMatrixNear(camera.View(), identity);
  ExpectMatrixNear(camera.Projection(), identity);
}

// The out-of-range number 7 is stored as kFollow, and the follow mode's 0.5 second blend is
// started instead of the scene view's one second. The mode being left is still recorded as the
// previous one.
TEST_F(CameraTest, AModeAboveThreeIsTheFollowMode) {
  camera.SetMode(CCamera::kSceneView);
  camera.SetMode(7);
  EXPECT_EQ(camera.GetMode(), CCamera::kFollow);
  EXPECT_EQ(camera.PreviousMode(), CCamera::kSceneView);
  EXPECT_FLOAT_EQ(camera.TransitionTimeLeft(), 0.5f);
}

// SetMode keeps the unplaced mode as given; the change to the follow mode happens in the next
// Update, with a target present.
TEST_F(CameraTest, TheUnplacedModeWithATargetBecomesTheFollowMode) {
  Follow();
  camera.SetMode(CCamera::kUnplaced);
  EXPECT_EQ(camera.GetMode(), CCamera::kUnplaced);
  camera.Update(0.01f);
  EXPECT_EQ(camera.GetMode(), CCamera::kFollow);
}

// A switch to each mode, halfway through its blend: the view is the blend of the mode's
// own view and the view the switch began at, by 0.5.
struct BlendCase {
  const char* name;
  std::int32_t from;
  std::int32_t to;
  float halfway; // the frame time that takes the blend halfway
};

// Joins the camera fixture with a table row, so each row gets a fresh camera, world and temporary
// folder.
class CameraBlendTest : public CameraTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(CameraBlendTest, HalfwayTheViewIsHalfTheWay) {
  const BlendCase& c = GetParam();
  // The top-down eye is taken straight from these offsets as a world position, (10, 300, -20), and
  // does not move with the target.
  WriteIni("[TopDown_Offset]\nOffsetX=10\nOffsetY=300\nOffsetZ=-20\n");
  target.m[3][0] = 5.0f;
  target.m[3][2] = 8.0f;
  Follow();
  camera.SetMode(c.from);
  // Two seconds outlast the longest blend, one second, and the short frame after it leaves the
  // starting view unmixed. Without this, `start` would itself be a blend and the halfway value
  // could not be worked out.
  camera.Update(2.0f);
  camera.Update(0.01f);
  ASSERT_FALSE(camera.InTransition());
  const CMatrix start = camera.View();

  camera.SetMode(c.to);
  ASSERT_TRUE(camera.InTransition());
  // Half of the new mode's own blend time: 0.5 of one second for the top-down and scene views,
  // 0.25 of half a second for the follow view. The blend must still be running afterwards, or the
  // view would be the placed one.
  camera.Update(c.halfway);
  ASSERT_TRUE(camera.InTransition());

  // Each branch gives the view the mode would have with no blend. The follow eye stands
  // kFollowDistance before the target in z, so with the target at (5, 0, 8) it looks from z = 8 -
  // 70 = -62. The other two do not depend on the target.
  CMatrix placed;
  if (c.to == CCamera::kFollow) {
    placed = LookAt(CVector3(5, 0, 8 - CCamera::kFollowDistance), CVector3(5, 0, 8), CVector3(0, 1, 0));
  } else if (c.to == CCamera::kTopDown) {
    placed = LookAt(CVector3(10, 300, -20), CVector3(0, 0, 1), CVector3(0, 1, 0));
  } else {
    placed = LookAt(CVector3(158, 58, 175), CVector3(217.964f, 37, 249.283f), CVector3(0, 1, 0));
  }
  CMatrix expected;
  CMatrix::Interpolate(placed, start, 0.5f, expected);
  ExpectMatrixNear(camera.View(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CameraBlendTest,
    ::testing::Values(BlendCase{"TopDownOverOneSecond", CCamera::kFollow, CCamera::kTopDown, 0.5f},
                      BlendCase{"FollowOverHalfASecond", CCamera::kTopDown, CCamera::kFollow, 0.25f},
                      BlendCase{"SceneViewOverOneSecond", CCamera::kFollow, CCamera::kSceneView, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// Level 2 gives a different eye and look-at point from the (158, 58, 175) used in the blend test,
// which leaves the spawn level at its default.
TEST_F(CameraTest, TheSceneViewOfAnyLevelButTheFirstStandsElsewhere) {
  world.spawnLevel = 2;
  Follow();
  camera.SetMode(CCamera::kSceneView);
  // Ends the blend at once, so the next Update shows the mode's own view after one short frame
  // instead of a full second.
  camera.SetInTransition(false);
  camera.Update(0.01f);
  EXPECT_FLOAT_EQ(camera.Eye().x, -431.0f);
  EXPECT_FLOAT_EQ(camera.Eye().z, 195.5f);
  EXPECT_FLOAT_EQ(camera.SceneLookAt().z, 251.0f);
  ExpectMatrixNear(camera.View(),
                   LookAt(CVector3(-431, 79, 195.5f), CVector3(-428, 63, 251), CVector3(0, 1, 0)));
}

// Offsets in "Camera.ini" that leave a view no direction to look in, or that look along
// the view's up: the file is named with the offsets at fault, and the view is one the
// screen can show, never a matrix of zero axes.
struct DegenerateViewCase {
  // A row either expects the view to stay (`stays` true, with the three vectors left empty) or
  // names the look-at that replaces it. `section` is the ini section the warning must mention.
  const char* name;
  const char* ini;
  std::int32_t first; // a mode whose view these offsets place well
  std::int32_t mode;  // the mode whose view they spoil
  const char* section;
  bool stays;   // no direction: the view is left where the first mode put it
  CVector3 eye; // otherwise the view from here, down onto
  CVector3 at;
  CVector3 up; // with this for its up
};

class CameraDegenerateViewTest : public CameraTest,
                                 public ::testing::WithParamInterface<DegenerateViewCase> {};

TEST_P(CameraDegenerateViewTest, IsSaidAndTheViewStaysShowable) {
  const DegenerateViewCase& c = GetParam();
  WriteIni(c.ini);
  target.m[3][0] = 5.0f;
  target.m[3][2] = 8.0f;
  // The complaint is written during Init, when the offsets are read, so only that call is
  // captured. Follow is not used here because it would run Init outside the capture.
  testing::internal::CaptureStderr();
  camera.Init(0.7853982f, 4.0f / 3.0f, 1.0f, 2000.0f);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("quillmere: ../Resources/Scripts/Camera.ini: "), std::string::npos) << said;
  EXPECT_NE(said.find(c.section), std::string::npos) << said;

  camera.SetTarget(&target);
  camera.SetHasTarget(true);
  camera.SetMode(c.first);
  camera.SetInTransition(false);
  camera.Update(0.01f);
  // The first mode's view, taken with no blend running. For offsets without a direction, this
  // exact view and eye must survive the switch to the spoilt mode.
  const CMatrix before = camera.View();
  const CVector3 eyeBefore = camera.Eye();

  camera.SetMode(c.mode);
  // With the blend ended, the spoilt mode has to place its view in this one frame, so a bad matrix
  // would show up whole and not mixed with the good one.
  camera.SetInTransition(false);
  camera.Update(0.01f);
  if (c.stays) {
    ExpectMatrixNear(camera.View(), before);
    EXPECT_EQ(camera.Eye().x, eyeBefore.x);
    EXPECT_EQ(camera.Eye().y, eyeBefore.y);
    EXPECT_EQ(camera.Eye().z, eyeBefore.z);
  } else {
    ExpectMatrixNear(camera.View(), LookAt(c.eye, c.at, c.up));
  }
  // Either way the view has three unit axes: the level is on screen.
  for (int axis = 0; axis < 3; ++axis) {
    // An axis is a column of the upper three rows. When the eye is on its look-at point, or looks
    // along the up vector, normalising a zero vector would give a column of length 0, or one that
    // is not a number.
    const CVector3 column(camera.View().m[0][axis], camera.View().m[1][axis], camera.View().m[2][axis]);
    EXPECT_NEAR(column.Length(), 1.0f, 1e-5f) << "axis " << axis;
  }

  // Blending into the spoilt view and out of it stays showable as well.
  camera.SetMode(c.first);
  // A tenth of a second is shorter than either mode's blend, so both switches are caught partway
  // and the second begins from a view that is itself a mixture.
  camera.Update(0.1f);
  camera.SetMode(c.mode);
  camera.Update(0.1f);
  EXPECT_TRUE(camera.View().IsFinite());
}

// Worked through with the target at (5, 0, 8): the follow look-at is z = 8 - 70 = -62 with
// OffsetZ=-70, the same z as the eye. A camera height of 100 puts the eye straight above it, so up
// changes to (0, 0, 1). With X=3 and Y=4 in both sections, eye and look-at are both (8, 4, -62),
// and no direction is left. The top-down rows do the same around its fixed point (0, 0, 1).
INSTANTIATE_TEST_SUITE_P(
    Offsets, CameraDegenerateViewTest,
    ::testing::Values(
        DegenerateViewCase{"TopDownStraightAboveItsPoint",
                           "[TopDown_Offset]\nOffsetX=0\nOffsetY=450\nOffsetZ=1\n", CCamera::kFollow,
                           CCamera::kTopDown, "TopDown_Offset", false, CVector3(0, 450, 1), CVector3(0, 0, 1),
                           CVector3(0, 0, 1)},
        DegenerateViewCase{"TopDownOnItsPoint",
                           "[TopDown_Offset]\nOffsetZ=1\n",
                           CCamera::kFollow,
                           CCamera::kTopDown,
                           "TopDown_Offset",
                           true,
                           {},
                           {},
                           {}},
        DegenerateViewCase{"FollowStraightAboveItsPoint",
                           "[Target_Offset]\nOffsetZ=-70\n[Camera_Offset]\nOffsetY=100\n"
                           "[TopDown_Offset]\nOffsetY=300\nOffsetZ=-20\n",
                           CCamera::kTopDown, CCamera::kFollow, "Target_Offset", false, CVector3(5, 100, -62),
                           CVector3(5, 0, -62), CVector3(0, 0, 1)},
        DegenerateViewCase{
            "FollowOnItsPoint",
            "[Target_Offset]\nOffsetX=3\nOffsetY=4\nOffsetZ=-70\n"
            "[Camera_Offset]\nOffsetX=3\nOffsetY=4\n[TopDown_Offset]\nOffsetY=300\nOffsetZ=-20\n",
            CCamera::kTopDown,
            CCamera::kFollow,
            "Target_Offset",
            true,
            {},
            {},
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Adjustments add up, 12 - 2 = 10, and reach the eye at the next Update. The target stands at
// height 0 and there is no ini file, so the eye's height is the script height alone.
TEST_F(CameraTest, TheScriptHeightRaisesTheFollowEye) {
  Follow();
  camera.AdjustScriptHeight(12.0f);
  camera.AdjustScriptHeight(-2.0f);
  camera.Update(0.01f);
  EXPECT_FLOAT_EQ(camera.Eye().y, 10.0f);
  EXPECT_FLOAT_EQ(camera.Eye().z, -CCamera::kFollowDistance);
}

// A script may hand "CAdjustCameraY" any number; one that would leave the height not
// finite is ignored, so the eye and the view stay where they were.
TEST_F(CameraTest, TheScriptHeightIgnoresNumbersThatWouldMakeItNotFinite) {
  Follow();
  // Starts from a copy of the installed services so that the recording sound engine stays in
  // place, and adds only the camera. The script function is given no camera by its caller, so one
  // has to be installed here.
  GameServices withCamera = GameServices::Installed();
  withCamera.camera = &camera;
  const ScopedGameServices installed(withCamera);
  RegisterCameraScript();
  lua_State* const L = GetLuaState();
  struct Case {
    const char* name;
    const char* script;
    float height;
  };
  // A float ends near 3.4e38, so 1e39 becomes infinite on conversion. In the last case the first
  // 3e38 is accepted, while the second would make the sum about 6e38 and is dropped, so the height
  // keeps the value from the first call. The starting 5 shows that a refused number leaves the old
  // height and does not reset it to 0.
  const Case cases[] = {
      {"not a number", "CAdjustCameraY(0/0)", 5.0f},
      {"infinite", "CAdjustCameraY(1/0)", 5.0f},
      {"minus infinite", "CAdjustCameraY(-math.huge)", 5.0f},
      {"past a float", "CAdjustCameraY(1e39)", 5.0f},
      {"a sum past a float", "CAdjustCameraY(3e38) CAdjustCameraY(3e38)", 5.0f + 3e38f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Adding the negated height brings it back to 0, so a case does not start from the large value
    // the one before it may have left.
    camera.AdjustScriptHeight(-camera.ScriptHeight());
    ASSERT_EQ(luaL_dostring(L, "CAdjustCameraY(5)"), 0) << lua_tostring(L, -1);
    ASSERT_EQ(luaL_dostring(L, c.script), 0) << lua_tostring(L, -1);
    // luaL_dostring keeps whatever the script returns, so an empty stack means nothing was left
    // behind. An error message would be on top of the stack, which is where the ASSERT texts read
    // it.
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(camera.ScriptHeight(), c.height);
    camera.Update(0.01f);
    for (int i = 0; i < 16; ++i) {
      EXPECT_TRUE(std::isfinite(camera.View().m[i / 4][i % 4])) << "view element " << i;
    }
    EXPECT_TRUE(std::isfinite(camera.Eye().y));
  }
  lua_settop(L, 0);
}

// Covers all four sections in one file. Fractions are cut off and not rounded, and the OffsetZ of
// "Camera_Offset" has no effect even when it is written, so 500 reads back as 0.
TEST_F(CameraTest, OffsetsAreWholeNumbersFromTheIniFile) {
  WriteIni("[Target_Offset]\nOffsetX=12.9\nOffsetY=-4\n"
           "[Camera_Offset]\nOffsetX=3\nOffsetY=20\nOffsetZ=500\n"
           "[FPS_Offset]\nOffsetX=1\nOffsetY=2\nOffsetZ=3\n"
           "[TopDown_Offset]\nOffsetX=123456789\n");
  camera.Init(0.5f, 2.0f, 1.0f, 100.0f);
  EXPECT_EQ(camera.TargetOffset().x, 12.0f) << "12.9 is read as 12";
  EXPECT_EQ(camera.TargetOffset().y, -4.0f);
  EXPECT_EQ(camera.TargetOffset().z, 0.0f) << "a missing key reads 0";
  EXPECT_EQ(camera.CameraOffset().x, 3.0f);
  EXPECT_EQ(camera.CameraOffset().y, 20.0f);
  EXPECT_EQ(camera.CameraOffset().z, 0.0f) << "the depth offset is the follow distance";
  EXPECT_EQ(camera.FirstPersonOffset().z, 3.0f);
  EXPECT_EQ(camera.TopDownOffset().x, 1234567.0f) << "seven characters fit the buffer";
}

// An offset the camera takes otherwise than it is written (cut to seven characters, or
// with no number to read) is said with its section, key and what it is taken as; one
// read as the file means it says nothing.
struct OffsetValueCase {
  // `offset` picks which value to compare, through a lambda without captures that converts to a
  // plain function pointer. `said` is the message without the file prefix and the line end.
  const char* name;
  const char* ini;
  float (*offset)(const CCamera&);
  float taken;
  const char* said; // nullptr: nothing
};

class CameraOffsetValueTest : public CameraTest, public ::testing::WithParamInterface<OffsetValueCase> {};

TEST_P(CameraOffsetValueTest, IsSaidWhenNotTakenAsWritten) {
  const OffsetValueCase& c = GetParam();
  WriteIni(c.ini);
  testing::internal::CaptureStderr();
  camera.Init(0.5f, 2.0f, 1.0f, 100.0f);
  const std::string said = testing::internal::GetCapturedStderr();
  // The value is compared exactly, as these whole numbers fit a float without rounding. The text
  // is compared whole as well, so a second message or a stray one fails the row.
  EXPECT_EQ(c.offset(camera), c.taken);
  if (c.said == nullptr) {
    EXPECT_EQ(said, "");
  } else {
    EXPECT_EQ(said, std::string("quillmere: ../Resources/Scripts/Camera.ini: ") + c.said + "\n");
  }
}

// The sign counts as a character: "-12345678" is cut to "-123456", while "-999999" just fits.
// "1234567.5" has nine characters but loses only its fraction, so nothing is said. A key with an
// empty value is reported, whereas a missing key reads 0 in silence.
INSTANTIATE_TEST_SUITE_P(
    Values, CameraOffsetValueTest,
    ::testing::Values(
        OffsetValueCase{"PastSevenCharacters", "[TopDown_Offset]\nOffsetY=123456789\n",
                        [](const CCamera& k) { return k.TopDownOffset().y; }, 1234567.0f,
                        "[TopDown_Offset] OffsetY=123456789 is longer than the 7 characters an offset may "
                        "have; taken as 1234567"},
        OffsetValueCase{"NegativePastSevenCharacters", "[Camera_Offset]\nOffsetX=-12345678\n",
                        [](const CCamera& k) { return k.CameraOffset().x; }, -123456.0f,
                        "[Camera_Offset] OffsetX=-12345678 is longer than the 7 characters an offset may "
                        "have; taken as -123456"},
        OffsetValueCase{"NoNumber", "[Target_Offset]\nOffsetZ=far\n",
                        [](const CCamera& k) { return k.TargetOffset().z; }, 0.0f,
                        "[Target_Offset] OffsetZ=far is no whole number; taken as 0"},
        OffsetValueCase{"Empty", "[FPS_Offset]\nOffsetX=\n",
                        [](const CCamera& k) { return k.FirstPersonOffset().x; }, 0.0f,
                        "[FPS_Offset] OffsetX= is no whole number; taken as 0"},
        OffsetValueCase{"SevenCharacters", "[TopDown_Offset]\nOffsetX=-999999\n",
                        [](const CCamera& k) { return k.TopDownOffset().x; }, -999999.0f, nullptr},
        OffsetValueCase{"SevenDigitsAndAFraction", "[Camera_Offset]\nOffsetY=1234567.5\n",
                        [](const CCamera& k) { return k.CameraOffset().y; }, 1234567.0f, nullptr},
        OffsetValueCase{"AFractionReadAsItsWholePart", "[Target_Offset]\nOffsetY=12.9\n",
                        [](const CCamera& k) { return k.TargetOffset().y; }, 12.0f, nullptr},
        OffsetValueCase{"Missing", "[Target_Offset]\nOffsetY=3\n",
                        [](const CCamera& k) { return k.TopDownOffset().z; }, 0.0f, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file is no failure: Init still takes the projection values and leaves the offsets at
// 0.
TEST_F(CameraTest, WithoutTheIniFileEveryOffsetIsZero) {
  camera.Init(0.5f, 2.0f, 1.0f, 100.0f);
  EXPECT_EQ(camera.TargetOffset().x, 0.0f);
  EXPECT_EQ(camera.CameraOffset().y, 0.0f);
  EXPECT_EQ(camera.TopDownOffset().y, 0.0f);
  EXPECT_FLOAT_EQ(camera.FieldOfView(), 0.5f);
  EXPECT_FLOAT_EQ(camera.Aspect(), 2.0f);
}

// A height of 0 counts as 1, so 1024 by 0 gives 1024. SetProjection guards itself too: an aspect
// that is infinite, not a number, zero or negative is replaced by 1 and the rest of the call still
// takes effect.
TEST_F(CameraTest, AZeroHeightGivesAFiniteProjection) {
  EXPECT_EQ(ViewAspect(1024, 0), 1024.0f);
  EXPECT_FLOAT_EQ(ViewAspect(1024, 768), 1024.0f / 768.0f);
  for (const float aspect : {1024.0f / 0.0f, 0.0f / 0.0f, 0.0f, -2.0f}) {
    camera.SetProjection(0.7853982f, aspect, 1.0f, 2000.0f);
    EXPECT_EQ(camera.Aspect(), 1.0f);
    for (const auto& row : camera.Projection().m) {
      for (const float v : row) {
        EXPECT_TRUE(std::isfinite(v));
      }
    }
  }
}

// A projection that puts no picture on the screen (a field of view closed to nothing or
// opened to a half turn or past it, which turns the picture over; near and far planes
// that meet, cross or start at the eye; a value of no number) leaves the projection in
// force, so that no draw is handed a matrix of infinities or an empty picture.
struct ProjectionCase {
  // `taken` says whether the call must replace the projection or leave the earlier one whole.
  const char* name;
  float fieldOfView;
  float nearPlane;
  float farPlane;
  bool taken;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name where it would
// otherwise dump the struct's raw bytes.
void PrintTo(const ProjectionCase& c, std::ostream* out) {
  *out << c.name;
}

class CameraProjectionTest : public CameraTest, public ::testing::WithParamInterface<ProjectionCase> {};

TEST_P(CameraProjectionTest, IsTakenOnlyWhenItShowsAPicture) {
  camera.SetProjection(0.7853982f, 4.0f / 3.0f, 1.0f, 2000.0f);
  const CMatrix before = camera.Projection();
  const ProjectionCase& c = GetParam();
  // The aspect 2 is valid but differs from the 4/3 set before. A refused call must therefore drop
  // its good values too, or Aspect would no longer agree with the matrix still in use.
  camera.SetProjection(c.fieldOfView, 2.0f, c.nearPlane, c.farPlane);
  EXPECT_TRUE(camera.Projection().IsFinite());
  if (c.taken) {
    CMatrix expected;
    plat::gfx::MatrixPerspectiveFovLH(&expected, c.fieldOfView, 2.0f, c.nearPlane, c.farPlane);
    ExpectMatrixNear(camera.Projection(), expected);
    EXPECT_EQ(camera.FieldOfView(), c.fieldOfView);
    EXPECT_EQ(camera.NearPlane(), c.nearPlane);
    EXPECT_EQ(camera.FarPlane(), c.farPlane);
    return;
  }
  ExpectMatrixNear(camera.Projection(), before);
  EXPECT_EQ(camera.FieldOfView(), 0.7853982f);
  EXPECT_EQ(camera.Aspect(), 4.0f / 3.0f);
  EXPECT_EQ(camera.NearPlane(), 1.0f);
  EXPECT_EQ(camera.FarPlane(), 2000.0f);
}

// The float nearest to pi lies slightly above it, so the half-turn row is already out of range,
// while 0.99 of it, about 3.11, is accepted.
constexpr float kPi = 3.14159265f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Camera, CameraProjectionTest,
                         ::testing::Values(ProjectionCase{"Wide", kPi / 2, 1, 2000, true},
                                           ProjectionCase{"NearlyAHalfTurn", kPi * 0.99f, 1, 2000, true},
                                           ProjectionCase{"FieldOfViewZero", 0, 1, 2000, false},
                                           ProjectionCase{"FieldOfViewAHalfTurn", kPi, 1, 2000, false},
                                           ProjectionCase{"FieldOfViewPastAHalfTurn", 4, 1, 2000, false},
                                           ProjectionCase{"FieldOfViewNegative", -kPi / 4, 1, 2000, false},
                                           ProjectionCase{"FieldOfViewNaN", kNaN, 1, 2000, false},
                                           ProjectionCase{"NearZero", kPi / 4, 0, 2000, false},
                                           ProjectionCase{"NearNegative", kPi / 4, -1, 2000, false},
                                           ProjectionCase{"NearAtFar", kPi / 4, 10, 10, false},
                                           ProjectionCase{"NearPastFar", kPi / 4, 2000, 1, false},
                                           ProjectionCase{"FarInfinite", kPi / 4, 1, kInf, false},
                                           ProjectionCase{"NearNaN", kPi / 4, kNaN, 2000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The recorded calls must match in both number and order: position first, then scaling. While
// following, the listener takes the target's place and, as the target is not rotated, faces along
// +z with +y on top. With the free camera it moves to the eye and faces along the view's forward
// axis, whose z is m[2][2].
TEST_F(CameraTest, TheListenerFollowsTheTargetAtItsScaling) {
  target.m[3][0] = 7.0f;
  target.m[3][2] = -3.0f;
  Follow();
  engine.calls.clear();
  camera.Update(0.01f);
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"SetListenerPosition", "SetListenerScaling"}));
  EXPECT_EQ(camera.Listener().position.x, 7.0f);
  EXPECT_EQ(camera.Listener().position.z, -3.0f);
  EXPECT_EQ(camera.Listener().front.z, 1.0f);
  EXPECT_EQ(camera.Listener().top.y, 1.0f);

  camera.SetFreeCamera(true);
  camera.Update(0.01f);
  EXPECT_FLOAT_EQ(camera.Listener().position.z, camera.Eye().z);
  EXPECT_FLOAT_EQ(camera.Listener().front.z, camera.View().m[2][2]);
}

// Clearing the flag leaves the target pointer set. The sound side still reads that pointer, so the
// listener goes to x = 40 while view and eye stay as they were.
TEST_F(CameraTest, WithTheHasTargetFlagClearedTheListenerMovesButNotTheView) {
  Follow();
  const CMatrix before = camera.View();
  const CVector3 eye = camera.Eye();
  camera.SetHasTarget(false);
  target.m[3][0] = 40.0f;
  engine.calls.clear();
  camera.Update(0.01f);
  EXPECT_EQ(Calls("SetListenerPosition"), 1);
  EXPECT_EQ(camera.Listener().position.x, 40.0f);
  ExpectMatrixNear(camera.View(), before);
  EXPECT_EQ(camera.Eye().x, eye.x);
}

// The flag set by Follow is still on here, so Update has to check the pointer itself. No sound
// calls and no line-of-sight tests show that it stopped before using the target.
TEST_F(CameraTest, AClearedTargetIsNeverRead) {
  Follow();
  camera.SetTarget(nullptr);
  EXPECT_FALSE(camera.HasTarget());
  engine.calls.clear();
  world.segmentTests = 0;
  camera.Update(0.01f);
  camera.PrintDebugPositions();
  EXPECT_TRUE(engine.calls.empty());
  EXPECT_EQ(world.segmentTests, 0);
}

// Without a target the distance goes straight into the view's z translation, from 0 to 5 on the
// identity view. With one, Zoom shifts the stored eye and leaves the view matrix alone.
TEST_F(CameraTest, ZoomMovesTheViewWithoutATargetAndTheEyeWithOne) {
  camera.Zoom(5.0f);
  EXPECT_EQ(camera.View().m[3][2], 5.0f);
  Follow();
  const float z = camera.Eye().z;
  const float viewZ = camera.View().m[3][2];
  camera.Zoom(2.0f);
  EXPECT_EQ(camera.Eye().z, z + 2.0f);
  EXPECT_EQ(camera.View().m[3][2], viewZ);
}

TEST_F(CameraTest, YawTurnsTheViewInPlace) {
  // A view placed by the follow mode; then the target goes.
  target.m[3][1] = 10.0f;
  target.RotateY(0.4f);
  Follow();
  camera.SetTarget(nullptr);
  const CMatrix before = camera.View();
  camera.Yaw(0.3f);
  EXPECT_EQ(camera.View().m[3][0], before.m[3][0]);
  EXPECT_EQ(camera.View().m[3][1], before.m[3][1]);
  EXPECT_EQ(camera.View().m[3][2], before.m[3][2]);
  CMatrix turn;
  // Row 1 of the view is the world's up direction as seen by the view, and the turn goes around
  // that axis. Rotating the target beforehand does not matter to this sum, because the axis is
  // read from the placed view.
  plat::gfx::MatrixRotationAxis(&turn, CVector3(before.m[1][0], before.m[1][1], before.m[1][2]), 0.3f);
  CMatrix rotated = before;
  // The translation has been checked on its own above. Clearing it keeps the expected matrix a
  // pure rotation and does not change the three rows compared below.
  rotated.m[3][0] = rotated.m[3][1] = rotated.m[3][2] = 0.0f;
  rotated = rotated.Times(turn);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(camera.View().m[r][c], rotated.m[r][c], 1e-6f);
    }
  }
}

// Hiding and showing happen inside SetMode, with no Update needed. Entering the top-down view a
// second time must not bring the objects back, so the call cannot act as a toggle.
TEST_F(CameraTest, TheTopDownViewHidesTheHideableObjectsUntilItIsLeft) {
  CRenderInstance* a = world.Add(Scene::Play, ObjectList::Hideable, 0, 0, 0);
  CRenderInstance* b = world.Add(Scene::Play, ObjectList::Hideable, 50, 0, 0);
  CRenderInstance* tutorial = world.Add(Scene::Tutorial, ObjectList::Hideable, 0, 0, 0);
  camera.SetMode(CCamera::kTopDown);
  EXPECT_FALSE(a->visible);
  EXPECT_FALSE(b->visible);
  EXPECT_TRUE(tutorial->visible) << "only the play state's objects while the tutorial is not on top";
  camera.SetMode(CCamera::kTopDown);
  EXPECT_FALSE(a->visible);
  camera.SetMode(CCamera::kSceneView);
  EXPECT_TRUE(a->visible);
  EXPECT_TRUE(b->visible);
}

// A wall between the target and the eye: the mesh it belongs to is hidden, and of the
// hideable objects exactly those along the wall and within 50 of its plane.
class CameraOcclusionTest : public CameraTest {
protected:
  // Boxes and list entries are paired by order: the first box belongs to `wall`, the second to
  // `aside`. The line of sight runs from the target at z = 0 to the eye at z = -70, both at x = 0,
  // and so crosses the first box at z = -30 and z = -40.
  CameraOcclusionTest() {
    // Mesh 0 stands behind the target, across the line of sight to the eye at z = -70;
    // mesh 1 stands far off to the side.
    world.AddBox(CVector3(-50, 0, -40), CVector3(50, 40, -30));
    world.AddBox(CVector3(200, 0, -40), CVector3(210, 40, 40));
    wall = world.Add(Scene::Play, ObjectList::LevelMeshes, 0, 0, 0);
    aside = world.Add(Scene::Play, ObjectList::LevelMeshes, 0, 0, 0);
    nearWall = world.Add(Scene::Play, ObjectList::Hideable, 10, 0, -45);     // 5 from z = -40
    farFromWall = world.Add(Scene::Play, ObjectList::Hideable, 10, 0, -100); // 60 from it
    pastTheEnd = world.Add(Scene::Play, ObjectList::Hideable, 80, 0, -41);   // beyond x = 50
    // 55 from z = -40, but 45 from z = -30, the mesh's other wall across the line of sight.
    onTheOtherSide = world.Add(Scene::Play, ObjectList::Hideable, -20, 0, 15);
  }

  CRenderInstance* wall = nullptr;
  CRenderInstance* aside = nullptr;
  CRenderInstance* nearWall = nullptr;
  CRenderInstance* farFromWall = nullptr;
  CRenderInstance* pastTheEnd = nullptr;
  CRenderInstance* onTheOtherSide = nullptr;
};

// The distances count from the wall at z = -40: 5 hides `nearWall`, 60 spares `farFromWall`, and
// `pastTheEnd` at x = 80 lies outside the wall's span of -50 to 50. The wall at z = -30 is crossed
// too but is not used for a second search.
TEST_F(CameraOcclusionTest, AWallBetweenTargetAndEyeHidesExactlyItsMeshAndTheObjectsNearIt) {
  Follow();
  EXPECT_TRUE(camera.Occluded());
  EXPECT_FALSE(wall->visible);
  EXPECT_TRUE(aside->visible);
  EXPECT_FALSE(nearWall->visible);
  EXPECT_TRUE(farFromWall->visible);
  EXPECT_TRUE(pastTheEnd->visible);
  EXPECT_TRUE(onTheOtherSide->visible) << "the first wall hit ends the mesh's walls";
}

// At x = 120 the line passes between the boxes, which end at x = 50 and start at x = 200. The
// first update moves the eye, so by the second both ends of the line are at the new place.
TEST_F(CameraOcclusionTest, AClearLineOfSightShowsTheMeshAgain) {
  Follow();
  ASSERT_FALSE(wall->visible);
  target.m[3][0] = 120.0f; // the eye follows, beside the wall
  camera.Update(0.01f);
  camera.Update(0.01f);
  EXPECT_FALSE(camera.Occluded());
  EXPECT_TRUE(wall->visible);
}

// Leaving the follow view must also undo what it hid; otherwise the mesh would stay missing in a
// view that no longer tests for walls.
TEST_F(CameraOcclusionTest, OnlyTheFollowViewLooksForWalls) {
  Follow();
  camera.SetMode(CCamera::kSceneView);
  camera.Update(0.01f);
  EXPECT_TRUE(wall->visible);
  EXPECT_FALSE(camera.Occluded());
}

// The third box is matched by an empty list entry and the fourth by no entry at all, and both
// stand across the line of sight. Such hits must be passed over without touching an object, while
// the first mesh is still found and hidden.
TEST_F(CameraOcclusionTest, WallsOfMeshesTheListDoesNotHoldTouchNothing) {
  // Eight more walls than the list has meshes, the last ones across the line of sight.
  world.AddBox(CVector3(-50, 0, -60), CVector3(50, 40, -50));
  world.AddBox(CVector3(-50, 0, -20), CVector3(50, 40, -10));
  world.AddEmpty(Scene::Play, ObjectList::LevelMeshes);
  Follow();
  EXPECT_FALSE(wall->visible);
  EXPECT_TRUE(aside->visible);
}

// The walls still cross the line, but the lists are chosen by the state on top. The tutorial's
// lists hold nothing here, so the play state's objects keep their visibility.
TEST_F(CameraOcclusionTest, TheTutorialHidesItsOwnLists) {
  world.top = Scene::Tutorial;
  Follow();
  EXPECT_TRUE(camera.IsTutorial());
  EXPECT_TRUE(wall->visible) << "the play state's meshes are not the tutorial's";
  EXPECT_TRUE(nearWall->visible);
}

// Objects in this list are faded to an alpha of 0.3 and not hidden. `aside`, 40 to the side of the
// line, keeps its full alpha, and `crossed` turns opaque again once the target and eye have moved
// to x = 200.
TEST_F(CameraTest, FadingObjectsOnTheLineOfSightTurnTranslucent) {
  CRenderInstance* crossed = world.Add(Scene::Play, ObjectList::Fading, 0, 0, -30);
  CRenderInstance* aside = world.Add(Scene::Play, ObjectList::Fading, 40, 0, -30);
  Follow();
  EXPECT_TRUE(crossed->translucent);
  EXPECT_FLOAT_EQ(crossed->ambient.a, 0.3f);
  EXPECT_FALSE(aside->translucent);
  EXPECT_EQ(aside->ambient.a, 1.0f);
  target.m[3][0] = 200.0f;
  camera.Update(0.01f);
  camera.Update(0.01f);
  EXPECT_FALSE(crossed->translucent);
}

// The plane lies 85 before the piece's own z, so it is the plane and not the object's position
// that has to fall between target and eye. Visibility is set back by hand before the other state
// is tried, so that a value left from the first check cannot decide the second.
TEST_F(CameraTest, TheFrontPieceHidesOnlyOverThePlayAndTutorialStates) {
  // Its plane stands at z = 50 - 85 = -35, across the line of sight.
  CRenderInstance* piece = world.Add(Scene::Play, ObjectList::FrontPiece, 0, 0, 50);
  Follow();
  EXPECT_FALSE(piece->visible);
  piece->visible = true;
  world.top = Scene::Other;
  camera.Update(0.01f);
  EXPECT_TRUE(piece->visible);
  world.top = Scene::Play;
  target.m[3][0] = 300.0f;
  camera.Update(0.01f);
  camera.Update(0.01f);
  EXPECT_TRUE(piece->visible);
}

} // namespace
} // namespace quill::test
