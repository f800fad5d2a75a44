#include "support/engine/RendererFixture.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace quill::test {
namespace {

using Floats = std::vector<float>;

// The sprite draws of one call of the sprite pass (its last layer or all of them),
// each as "<effect's brightness> <source blend>/<destination blend>".
class ScreenPassTest : public RendererTest {
protected:
  std::vector<plat::gfx::DrawRecord> Sprites(std::uint8_t layer) {
    device->ClearRecords();
    device->BeginScene();
    renderer.Deferred().DrawSprites(layer);
    device->EndScene();
    const auto draws = device->Draws();
    return {draws.begin(), draws.end()};
  }
  // Copies the sprite map into the frame's copy, as the frame does.
  void Snapshot() { video.FrameLists().CopySpriteMap(spriteMap); }
  std::uint32_t TextureId(std::int32_t index) {
    return IdOf(static_cast<plat::gfx::GfxTexture*>(video.GetResourceObject(index)));
  }
};

TEST_F(ScreenPassTest, ASpriteAtTheCentreWithTheScreensSizeCoversTheScreenExactly) {
  C2DRenderInstance& sprite = AddSprite(1, 0);
  sprite.width = 1024;
  sprite.height = 768;
  sprite.brightness = 0.7f;
  renderer.SetBrightness(0.9f);
  Snapshot();
  const auto draws = Sprites(0);
  ASSERT_EQ(draws.size(), 1u);
  const auto& v = draws[0].effect.values;
  // The quad's corners (+-1, +-1) land on the corners of the screen; depth 0.
  EXPECT_EQ(v.at("gWVP"), (Floats{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(v.at("brightness"), Floats{0.7f});
  EXPECT_EQ(v.at("gamma"), Floats{0.9f});
  EXPECT_EQ(draws[0].effect.textures.at("rur1").surfaceId, TextureId(sprite.texture));
  EXPECT_EQ(draws[0].stride, 24u);
}

TEST_F(ScreenPassTest, APivotTurnsTheQuadAboutThatPointOfItself) {
  C2DRenderInstance record;
  record.x = 0.5f;
  record.y = -0.5f;
  record.width = 40;
  record.height = 20;
  const CMatrix plain = CDeferredRenderer::Placement(record, 800, 600, true);
  record.pivotX = 0.5f;
  record.pivotY = 0.5f;
  const CMatrix centred = CDeferredRenderer::Placement(record, 800, 600, true);
  EXPECT_EQ(std::vector<float>(&centred.m[0][0], &centred.m[0][0] + 16),
            std::vector<float>(&plain.m[0][0], &plain.m[0][0] + 16))
      << "a pivot of 0.5 keeps the centre";
  // Pivot y takes the same form as pivot x: a corner pivot moves the quad by half its
  // size along both axes, then the turn swings that offset about the screen normal.
  record.pivotX = 0.0f;
  record.pivotY = 1.0f;
  record.angle = std::numbers::pi_v<float> / 2;
  const CMatrix turned = CDeferredRenderer::Placement(record, 800, 600, true);
  EXPECT_NEAR(turned.m[3][0], -10.0f, 1e-4); // (-20, 10) turned by a quarter: (-10, -20)
  EXPECT_NEAR(turned.m[3][1], -20.0f, 1e-4);
  // Only sprites take the pivot.
  const CMatrix unpivoted = CDeferredRenderer::Placement(record, 800, 600, false);
  EXPECT_NEAR(unpivoted.m[3][0], 0.0f, 1e-4);
  EXPECT_NEAR(unpivoted.m[3][1], 0.0f, 1e-4);
}

TEST_F(ScreenPassTest, ALayerDrawsOnlyItsVisibleSpritesInKeyOrder) {
  AddSprite(5, 2).brightness = 0.5f;
  AddSprite(3, 2).brightness = 0.3f;
  AddSprite(4, 3).brightness = 0.4f;
  C2DRenderInstance& hidden = AddSprite(1, 2);
  hidden.visible = false;
  Snapshot();
  Floats layer2;
  for (const auto& draw : Sprites(2)) {
    layer2.push_back(draw.effect.values.at("brightness").front());
  }
  EXPECT_EQ(layer2, (Floats{0.3f, 0.5f}));
  ASSERT_EQ(Sprites(3).size(), 1u);
  EXPECT_TRUE(Sprites(4).empty());
}

TEST_F(ScreenPassTest, AMultipliedSpriteDarkensAndTheNextBlendsAsUsual) {
  AddSprite(1, 0).multiply = true;
  AddSprite(2, 0);
  Snapshot();
  const auto draws = Sprites(0);
  ASSERT_EQ(draws.size(), 2u);
  using plat::gfx::Blend;
  using plat::gfx::RenderState;
  EXPECT_EQ(draws[0].State(RenderState::SrcBlend), plat::gfx::RenderValue(Blend::Zero));
  EXPECT_EQ(draws[0].State(RenderState::DestBlend), plat::gfx::RenderValue(Blend::SrcColor));
  EXPECT_EQ(draws[1].State(RenderState::SrcBlend), plat::gfx::RenderValue(Blend::SrcAlpha));
  EXPECT_EQ(draws[1].State(RenderState::DestBlend), plat::gfx::RenderValue(Blend::InvSrcAlpha));
}

TEST_F(ScreenPassTest, AKeyboardOverflowShowsTheOverlayFor600CallsAndANewOneRestartsIt) {
  // No sprites of its own: whatever a call draws is the overlay picture.
  const auto overlayDrawn = [&](std::uint8_t layer) { return !Sprites(layer).empty(); };
  Snapshot();
  EXPECT_FALSE(overlayDrawn(2));
  input.overflow = true;
  EXPECT_TRUE(overlayDrawn(2));
  EXPECT_FALSE(input.overflow) << "the flag is taken";
  EXPECT_FALSE(overlayDrawn(3)) << "it sits on layer 2";
  for (int call = 3; call <= 300; ++call) {
    Sprites(static_cast<std::uint8_t>(call % 8));
  }
  input.overflow = true; // a new overflow while it shows
  EXPECT_TRUE(overlayDrawn(2));
  EXPECT_EQ(renderer.Deferred().OverlayCountdown(), 599);
  for (int call = 2; call < 599; ++call) {
    Sprites(0);
  }
  EXPECT_TRUE(overlayDrawn(2)) << "the 599th call since the restart";
  // The 600th counts it down to 0: it hides before it would draw.
  EXPECT_FALSE(overlayDrawn(2));
  EXPECT_FALSE(renderer.Deferred().Overlay().visible);
}

TEST_F(ScreenPassTest, TheLoadingPicturePulsesOnTheClock) {
  const auto loadingBrightness = [&] {
    device->ClearRecords();
    renderer.RenderLoadingScreen();
    EXPECT_EQ(device->Draws().size(), 1u);
    return device->Draws().empty() ? -1.0f : device->Draws()[0].effect.values.at("brightness").front();
  };
  EXPECT_EQ(loadingBrightness(), 0.75f); // sin 0
  clock_.SetCounter(static_cast<std::int64_t>(std::numbers::pi / 2 * 1e9));
  EXPECT_FLOAT_EQ(loadingBrightness(), 1.0f);
  clock_.SetCounter(static_cast<std::int64_t>(std::numbers::pi * 1.5 * 1e9));
  EXPECT_FLOAT_EQ(loadingBrightness(), 0.5f);
  const auto& clear = device->Clears().back();
  EXPECT_EQ(clear.color, 0xFF000000u);
  EXPECT_EQ(clear.targetIds[0], IdOf(renderer.Targets().BackBuffer()));
  EXPECT_EQ(renderer.Deferred().LoadingPicture().width, 512.0f);
}

TEST_F(ScreenPassTest, AnEdgeCompositeOfAnotherColourDrawsNothing) {
  plat::gfx::GfxTexture* const a = renderer.Targets().Texture(RenderTargetId::GBufferA);
  plat::gfx::GfxTexture* const b = renderer.Targets().Texture(RenderTargetId::GBufferB);
  plat::gfx::GfxTexture* const mask = renderer.Targets().Texture(RenderTargetId::OutlineMask1);
  device->BeginScene();
  for (const std::int32_t colour : {0, 4, -1, 255}) {
    renderer.Deferred().DrawEdgeComposite(colour, a, b, mask);
  }
  EXPECT_TRUE(device->Draws().empty());
  renderer.Deferred().DrawEdgeComposite(3, a, b, mask);
  device->EndScene();
  ASSERT_EQ(device->Draws().size(), 1u);
  const auto& draw = device->Draws()[0];
  EXPECT_EQ(FileName(draw.effect.effect), "edgeDetectOrange.fx");
  EXPECT_EQ(draw.effect.textures.at("rur3").surfaceId, IdOf(mask));
  EXPECT_EQ(draw.effect.values.at("screenWidth"), Floats{1024});
  EXPECT_EQ(draw.effect.values.at("screenHeight"), Floats{768});
}

TEST_F(ScreenPassTest, PassesWhoseQuadFailedDrawNothing) {
  // The quads are made anew after a reset; this time both vertex buffers fail.
  renderer.Deferred().OnLostDevice();
  device->FailNext(plat::gfx::GfxCall::CreateVertexBuffer, plat::gfx::GfxResult::OutOfVideoMemory, 2);
  renderer.Deferred().OnResetDevice();
  EXPECT_FALSE(renderer.Deferred().ScreenQuadReady());
  EXPECT_FALSE(renderer.Deferred().CornerQuadReady());
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "D3D Error");
  AddSprite(1, 0);
  const auto draws = Frame();
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(device->PresentCount(), 1u);
  device->BeginScene();
  renderer.Deferred().DrawEdgeComposite(1, renderer.Targets().Texture(RenderTargetId::GBufferA), nullptr,
                                        nullptr);
  renderer.Deferred().DrawLoadingScreen();
  device->EndScene();
  EXPECT_TRUE(device->Draws().empty());
}

TEST_F(ScreenPassTest, QuadsAreNotCulledWhateverTheLastMeshLeftBehind) {
  // A mesh with its culling flag drops clockwise triangles; the quads are clockwise.
  CRenderInstance& box = AddStatic(1, StaticMesh(kBox));
  box.culling = true;
  box.outlineGroup = 3; // the last mesh drawn before the screen passes
  AddSprite(1, 0);
  using plat::gfx::Cull;
  using plat::gfx::RenderState;
  std::map<std::string, std::uint32_t> culling;
  for (const auto& draw : Frame()) {
    culling[FileName(draw.effect.effect)] = draw.State(RenderState::CullMode);
  }
  EXPECT_EQ(culling.at("renderStencil.fx"), plat::gfx::RenderValue(Cull::Clockwise));
  for (const char* quad : {"edgeDetectRed.fx", "blurShadows.fx", "2DTexture.fx"}) {
    EXPECT_EQ(culling.at(quad), plat::gfx::RenderValue(Cull::None)) << quad;
  }
}

// The full-screen quads lie on the near plane: with the depth test they would leave the
// nearest depth over the whole picture, and the translucent pass after them would draw
// nothing. They go without it, and the translucent objects have it back.
TEST_F(ScreenPassTest, FullScreenPassesLeaveTheScenesDepthToTheTranslucentObjects) {
  AddStatic(1, StaticMesh(kBox)).outlineGroup = 1;
  CRenderInstance& glass = AddStatic(2, StaticMesh(kCrate));
  glass.translucent = true;
  renderer.SetGraphicsOptions(2, 1, CRenderer::kFilterOutlines);
  using plat::gfx::RenderState;
  std::map<std::string, std::uint32_t> depthTest;
  for (const auto& draw : Frame()) {
    if (draw.targetIds[0] == IdOf(renderer.Targets().BackBuffer())) {
      depthTest[FileName(draw.effect.effect)] = draw.State(RenderState::ZEnable);
    }
  }
  for (const char* quad : {"blurShadows.fx", "edgeDetectRed.fx", "edgeDetectGreen.fx", "outlineShader.fx"}) {
    ASSERT_EQ(depthTest.count(quad), 1u) << quad;
    EXPECT_EQ(depthTest.at(quad), 0u) << quad;
  }
  EXPECT_EQ(depthTest.at("StaticObjectDiffuseTextured.fx"), 1u);
}

// A sprite whose numbers leave the screen's floats (a size, place, turn or pivot gone
// NaN or infinite in the layout that scaled it) has no place to be drawn: it is left
// out rather than handed to the device as a matrix of NaN, and the sprites beside it
// draw as ever. A sprite of no size or of a negative one is still a place.
struct SpriteShape {
  const char* name;
  void (*shape)(C2DRenderInstance&);
  bool drawn;
};
void PrintTo(const SpriteShape& shape, std::ostream* out) {
  *out << shape.name;
}

class SpriteShapeTest : public ScreenPassTest, public ::testing::WithParamInterface<SpriteShape> {};

TEST_P(SpriteShapeTest, IsDrawnOnlyWhereItHasAPlace) {
  AddSprite(1, 0).brightness = 0.25f;
  C2DRenderInstance& shaped = AddSprite(2, 0);
  shaped.brightness = 0.5f;
  GetParam().shape(shaped);
  AddSprite(3, 0).brightness = 0.75f;
  Snapshot();
  Floats drawn;
  for (const auto& draw : Sprites(0)) {
    for (const float v : draw.effect.values.at("gWVP")) {
      ASSERT_TRUE(std::isfinite(v)) << "the sprite of brightness " << draw.effect.values.at("brightness")[0];
    }
    drawn.push_back(draw.effect.values.at("brightness").front());
  }
  EXPECT_EQ(drawn, GetParam().drawn ? (Floats{0.25f, 0.5f, 0.75f}) : (Floats{0.25f, 0.75f}));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    ScreenPass, SpriteShapeTest,
    ::testing::Values(SpriteShape{"SizeZero",
                                  [](C2DRenderInstance& s) {
                                    s.width = 0;
                                    s.height = 0;
                                  },
                                  true},
                      SpriteShape{"SizeNegative", [](C2DRenderInstance& s) { s.width = -64; }, true},
                      SpriteShape{"WidthNaN", [](C2DRenderInstance& s) { s.width = kNaN; }, false},
                      SpriteShape{"HeightInfinite", [](C2DRenderInstance& s) { s.height = kInf; }, false},
                      SpriteShape{"XNaN", [](C2DRenderInstance& s) { s.x = kNaN; }, false},
                      SpriteShape{"YInfinite", [](C2DRenderInstance& s) { s.y = -kInf; }, false},
                      // 3e38 is a float; times the screen's width it is not.
                      SpriteShape{"XPastTheFloats", [](C2DRenderInstance& s) { s.x = 3e38f; }, false},
                      SpriteShape{"AngleNaN", [](C2DRenderInstance& s) { s.angle = kNaN; }, false},
                      SpriteShape{"AngleInfinite", [](C2DRenderInstance& s) { s.angle = kInf; }, false},
                      SpriteShape{"PivotNaN",
                                  [](C2DRenderInstance& s) {
                                    s.pivotX = kNaN;
                                    s.pivotY = 0.5f;
                                  },
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
