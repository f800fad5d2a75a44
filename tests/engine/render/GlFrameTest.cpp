// The renderer's frame drawn for real: the sample tree's effects on the OpenGL device
// over a floor, a box and a skinned-free scene, read back from the back buffer. The
// headless tests check what each pass hands its effects; these check that the effects
// make of it what the passes mean.
#include "engine/render/LightingFile.h"

#include "support/TempDir.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/FakeGameWorld.h"
#include "support/engine/MatrixTestSupport.h"
#include "support/engine/ResourceTestSupport.h"
#include "support/engine/SceneSupport.h"
#include "support/engine/ScopedGameServices.h"
#include "support/platform/GlTestSupport.h"

#include "engine/render/CBitTextRecord.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/FrameSource.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/system/MessageBox.h"
#include "tools/formats/BffWriter.h"
#include "tools/formats/MebStaticWriter.h"
#include "tools/shaders/SampleEffects.h"

#include <cstring>
#include <numbers>

namespace quill::test {
namespace {

constexpr std::uint32_t kWidth = 128;
constexpr std::uint32_t kHeight = 96;

class GlFrameTest : public ::testing::Test {
protected:
  GlFrameTest() : gl_(kWidth, kHeight, plat::gfx::test::WindowedParams(kWidth, kHeight)), cwd_(MakeTree()) {
    if (!gl_.Ready()) {
      return;
    }
    // The floor: albedo mid-grey, from its diffuse colour.
    CRenderInstance& floor = Add(1, "../resources/meshes/floor.meb");
    floor.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
  }

  std::filesystem::path MakeTree() {
    std::filesystem::create_directories(dir_.Path() / "resources/shaders");
    std::string error;
    EXPECT_TRUE(tools::WriteSampleEffects(dir_.Path() / "resources/shaders", error)) << error;
    dir_.Write("resources/meshes/floor.meb", AsText(tools::WriteStaticMeb(Floor(250))));
    dir_.Write("resources/meshes/cube.meb", AsText(tools::WriteStaticMeb(Cube(5))));
    dir_.Write("resources/fonts/page.tga", SolidTga(16, 16, "\xFF\xFF\xFF\xFF"));
    dir_.Write("resources/fonts/plain.bff", AsText(tools::WriteBff(tools::SampleBff())));
    std::filesystem::create_directories(dir_.Path() / "Bin");
    return dir_.Path() / "Bin";
  }

  CRenderInstance& Add(std::uint32_t id, const char* mesh) { return scene_.AddStatic(id, mesh); }
  // A dim ambient light, a shadow-casting lamp over the floor beside the hero, and a grey
  // box that throws a shadow from it.
  void LampBesideABox() {
    AddLight(CLightRecord::kAmbient, 0.2f);
    AddLight(CLightRecord::kPoint, 1.0f, CVector3(30, 30, -20)).castsShadows = true;
    CRenderInstance& box = Add(2, "../resources/meshes/cube.meb");
    box.world = Translation(60, 10, 0);
    box.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    box.castsShadow = true;
    world.PlaceHero(30, 0, -20);
  }
  CLightRecord& AddLight(std::int32_t type, float intensity, CVector3 position = {}) {
    return AddWhiteLight(renderer, video, type, intensity, position);
  }

  // Draws `frames` frames and reads the back buffer back.
  void Draw(int frames = 1) {
    scene_.Draw(frames);
    pixels_.clear();
    ASSERT_EQ(gl_.Device()->ReadBack(renderer.Targets().BackBuffer(), &pixels_), plat::gfx::GfxResult::Ok);
    ASSERT_EQ(pixels_.size(), std::size_t{kWidth} * kHeight);
    EXPECT_TRUE(gl_.Device()->DebugErrors().empty()) << gl_.Device()->DebugErrors().front();
  }
  // The green channel (the scene is grey) of the pixel where a world point lands.
  int At(float x, float y, float z) const {
    const CMatrix viewProjection = camera.view.Times(camera.projection);
    const float p[4] = {x, y, z, 1};
    float clip[4] = {};
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) {
        clip[c] += p[r] * viewProjection.m[r][c];
      }
    }
    const auto px = static_cast<std::uint32_t>((clip[0] / clip[3] * 0.5f + 0.5f) * kWidth);
    const auto py = static_cast<std::uint32_t>((0.5f - clip[1] / clip[3] * 0.5f) * kHeight);
    return Green(px, py);
  }
  int Green(std::uint32_t x, std::uint32_t y) const {
    EXPECT_LT(x, kWidth);
    EXPECT_LT(y, kHeight);
    if (x >= kWidth || y >= kHeight) {
      return -1;
    }
    return static_cast<int>((pixels_[std::size_t{y} * kWidth + x] >> 8) & 0xFF);
  }
  std::uint32_t Pixel(std::uint32_t x, std::uint32_t y) const {
    return pixels_[std::size_t{y} * kWidth + x] & 0xFFFFFF;
  }

  TempDir dir_;
  plat::gfx::test::GlWindowDevice gl_;
  ScopedWorkingDir cwd_;
  SceneRenderer scene_{gl_.Device(), kWidth, kHeight, plat::gfx::Vec3{0, 120, -160},
                       plat::gfx::Vec3{0, 0, 0}};
  CVideoManager& video = scene_.video;
  FakeCamera& camera = scene_.camera;
  FakeGameWorld& world = scene_.world;
  TextRecordMap& textMap = scene_.textMap;
  CRenderer& renderer = scene_.renderer;
  std::vector<std::uint32_t> pixels_;
};

// Albedo 0.5 under white light: an ambient light of 0.2 gives 0.1 (26 of 255); a point
// light of 1 adds 0.5 x (1 - d / 125) x cos on a surface d away.
TEST_F(GlFrameTest, LightsAddUpOverTheFloorAndEndAtTheirVolume) {
  QUILL_REQUIRE_GL(gl_);
  AddLight(CLightRecord::kAmbient, 0.2f);
  CLightRecord& lamp = AddLight(CLightRecord::kPoint, 1.0f, CVector3(60, 30, 0));
  Draw();
  EXPECT_EQ(Green(kWidth / 2, 0), 0) << "nothing drawn there: no light either";
  EXPECT_NEAR(At(-150, 0, 100), 26, 2) << "out of the lamp's reach";
  // Under the lamp: 0.1 + 0.5 x (1 - 30 / 125).
  EXPECT_NEAR(At(60, 0, 0), 122, 6);
  lamp.halfIntensity = true;
  Draw();
  EXPECT_NEAR(At(60, 0, 0), 74, 5);
  lamp.enabled = false;
  Draw();
  EXPECT_NEAR(At(60, 0, 0), 26, 2) << "a disabled light changes nothing";
}

TEST_F(GlFrameTest, ALightWithoutFallOffStillEndsAtItsVolume) {
  QUILL_REQUIRE_GL(gl_);
  AddLight(CLightRecord::kPoint, 1.0f, CVector3(60, 30, 0)).attenuationExponent = 0;
  Draw();
  // 0.5 x cos: straight below, full strength.
  EXPECT_NEAR(At(60, 0, 0), 128, 3);
  // Seen through the sphere, 200 units beyond the light: nothing.
  EXPECT_EQ(At(60, 0, 200), 0);
}

TEST_F(GlFrameTest, APointLightLightsItsVolumeWithTheCameraInsideIt) {
  QUILL_REQUIRE_GL(gl_);
  // 100 units from the eye: the camera is inside the light's sphere of 125.
  AddLight(CLightRecord::kPoint, 1.0f, CVector3(0, 60, -80));
  Draw();
  // Under it: 0.5 x (1 - 60 / 125).
  EXPECT_NEAR(At(0, 0, -80), 66, 6);
  EXPECT_EQ(At(0, 0, 150), 0) << "past its reach";
}

TEST_F(GlFrameTest, ABoxDarkensTheFloorBehindItFromTheNearestLight) {
  QUILL_REQUIRE_GL(gl_);
  LampBesideABox();
  // The shadow fades in over 25 frames. The ray from the light through the box's
  // centre meets the floor at (75, 0, 10).
  renderer.SetGraphicsOptions(0, 1, CRenderer::kFilterNone);
  Draw(30);
  const int lit = At(75, 0, 10);
  const int besideLit = At(30, 0, -50);
  renderer.SetGraphicsOptions(2, 1, CRenderer::kFilterNone);
  renderer.ReleaseDeviceResources();
  video.OnLostDevice();
  renderer.RestoreDeviceResources(plat::gfx::test::WindowedParams(kWidth, kHeight));
  video.OnResetDevice();
  Draw(30);
  // 0.1 + 0.5 x (1 - 62 / 125) x 30 / 62: the light 62 units off, 30 above.
  EXPECT_NEAR(lit, 57, 4);
  // Half the light where the shadow falls, at full fade.
  EXPECT_NEAR(At(75, 0, 10), lit / 2, 6);
  // The box's side that faces the light is lit, the far side of its top is not shadowed
  // by the box itself.
  EXPECT_GT(At(55, 10, 0), 60);
  EXPECT_NEAR(At(30, 0, -50), besideLit, 2) << "no shadow in front of the box";
}

// A target the device cannot make costs only what it holds: the lit floor beside the
// box's shadow looks as it does with every target there.
struct LostTarget {
  const char* name;
  RenderTargetId id;
};

class GlLostTargetTest : public GlFrameTest, public ::testing::WithParamInterface<LostTarget> {
protected:
  // A lost device reset with the case's target refused by the device; true when the
  // renderer then goes without it.
  bool ResetWithoutTheTarget() {
    renderer.ReleaseDeviceResources();
    video.OnLostDevice();
    // The targets are made in the order of their ids, one texture each.
    gl_.Device()->FailNext(plat::gfx::GfxCall::CreateTexture, plat::gfx::GfxResult::OutOfVideoMemory, 1,
                           static_cast<std::uint32_t>(GetParam().id));
    renderer.RestoreDeviceResources(plat::gfx::test::WindowedParams(kWidth, kHeight));
    video.OnResetDevice();
    plat::ClearRecordedMessageBoxes();
    return renderer.Targets().Texture(GetParam().id) == nullptr;
  }
};

TEST_P(GlLostTargetTest, LeavesTheLitFloorAsItIs) {
  QUILL_REQUIRE_GL(gl_);
  LampBesideABox();
  Draw(30);
  const int nearLamp = At(30, 0, -50);
  const int outOfReach = At(-150, 0, 100);

  ASSERT_TRUE(ResetWithoutTheTarget());
  Draw(2);
  EXPECT_NEAR(At(30, 0, -50), nearLamp, 3);
  EXPECT_NEAR(At(-150, 0, 100), outOfReach, 2);
}

const LostTarget kLostTargets[] = {
    {"OutlineMask2", RenderTargetId::OutlineMask2}, {"OutlineMask1", RenderTargetId::OutlineMask1},
    {"OutlineMask3", RenderTargetId::OutlineMask3}, {"DepthTexture", RenderTargetId::DepthTexture},
    {"ShadowBuffer", RenderTargetId::ShadowBuffer}, {"BlurBuffer", RenderTargetId::BlurBuffer},
    {"ShadowDepth", RenderTargetId::ShadowDepth},   {"ShadowMap0", RenderTargetId::ShadowMap0},
    {"ShadowMap1", RenderTargetId::ShadowMap1},
};
INSTANTIATE_TEST_SUITE_P(EveryTargetBesideTheGBuffer, GlLostTargetTest, ::testing::ValuesIn(kLostTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// Without one of the G-buffer's targets the scene cannot be filled in, and there is
// nothing to light: the lights leave the screen black rather than lighting whatever the
// unfilled targets hold, and the sprites still draw over it.
class GlLostGBufferTargetTest : public GlLostTargetTest {};

TEST_P(GlLostGBufferTargetTest, LightsNothingAndTheSpritesStillDraw) {
  QUILL_REQUIRE_GL(gl_);
  AddLight(CLightRecord::kAmbient, 0.2f);
  AddLight(CLightRecord::kPoint, 1.0f, CVector3(30, 30, -20));
  C2DRenderInstance sprite;
  sprite.texture = video.LoadTexture("../resources/fonts/page.tga");
  sprite.x = 0.5f;
  sprite.y = -0.5f;
  sprite.width = 8;
  sprite.height = 8;
  sprite.brightness = 1.0f;
  sprite.visible = 1;
  scene_.spriteMap[1] = &sprite;
  ASSERT_TRUE(ResetWithoutTheTarget());
  Draw(2);
  EXPECT_EQ(Green(kWidth / 2, 0), 0) << "nothing drawn there";
  EXPECT_EQ(At(-150, 0, 100), 0) << "the ambient light's part of the floor";
  EXPECT_EQ(At(30, 0, -50), 0) << "the lamp's";
  EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), 0xFFFFFFu) << "the sprite at the centre";
}

const LostTarget kLostGBufferTargets[] = {
    {"GBufferA", RenderTargetId::GBufferA},
    {"GBufferB", RenderTargetId::GBufferB},
    {"DepthTarget", RenderTargetId::DepthTarget},
};
INSTANTIATE_TEST_SUITE_P(EachTarget, GlLostGBufferTargetTest, ::testing::ValuesIn(kLostGBufferTargets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlFrameTest, AGlyphLandsWhereTheTextSays) {
  QUILL_REQUIRE_GL(gl_);
  const std::int32_t font = video.LoadFont("../resources/fonts/plain.bff", "../resources/fonts/page.tga");
  ASSERT_GE(font, 0);
  CBitTextRecord text;
  text.font = font;
  std::strcpy(text.text, "A");
  text.x = 0.5f;
  text.y = 0.5f;
  text.size = 8;
  text.tint[0] = 1.0f;
  text.tint[3] = 1.0f;
  text.visible = 1;
  textMap[1] = &text;
  Draw();
  // Size 8: a quad of 16 pixels whose centre is 9.6 pixels right of and above the
  // screen's centre: columns 66 to 81, rows 30 to 45 of 128 x 96.
  EXPECT_EQ(Pixel(64 + 9, 48 - 9), 0xFF0000u) << "red: white page, red tint";
  EXPECT_EQ(Pixel(64 + 3, 48 - 3), 0xFF0000u);
  EXPECT_EQ(Pixel(64 + 16, 48 - 16), 0xFF0000u);
  EXPECT_EQ(Pixel(64 - 2, 48 - 9), 0u) << "left of it";
  EXPECT_EQ(Pixel(64 + 9, 48 + 2), 0u) << "below it";
  EXPECT_EQ(Pixel(64 + 19, 48 - 9), 0u) << "right of it";
}

} // namespace
} // namespace quill::test
