#include "support/engine/RendererFixture.h"

#include <ostream>

namespace quill::test {
namespace {

// The scene every filter draws: two static opaque objects (one outlined in group 1),
// a skinned opaque one outlined in group 2, a static and a skinned translucent one, a
// visual effect that draws itself, and two sprites (layer 0, and layer 3 multiplied).
class RendererFrameTest : public RendererTest {
protected:
  RendererFrameTest() {
    const std::int32_t box = StaticMesh(kBox);
    const std::int32_t crate = StaticMesh(kCrate);
    const std::int32_t walker = SkinnedMesh();
    AddStatic(1, box).outlineGroup = 1;
    AddStatic(2, crate);
    AddStatic(3, crate).translucent = true;
    CRenderInstance& custom = AddStatic(4, -1);
    custom.translucent = true;
    custom.customRender = true;
    custom.owner = &effect_;
    AddSkinned(5, walker).outlineGroup = 2;
    AddSkinned(6, walker).translucent = true;
    AddSprite(1, 0);
    AddSprite(2, 3).multiply = true;
  }

  RecordingEffect effect_;
};

using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kGBuffer = "depth+gbufferB+gbufferA ";
const std::string kAlpha = " srcalpha/invsrcalpha";
const std::string kMultiply = " zero/srccolor";

// The G-buffer fill with one effect pair: the two static objects, then the skinned one.
Lines Fill(const std::string& staticEffect, const std::string& skinnedEffect) {
  return {kGBuffer + staticEffect + " Basic" + kAlpha, kGBuffer + staticEffect + " Basic" + kAlpha,
          kGBuffer + skinnedEffect + " SmoothSkinnedAnimation" + kAlpha};
}
// The masks in the order group 2, 1, 3: the skinned object, then the outlined box.
const Lines kMasks = {"mask2 renderStencilAnimations.fx SmoothSkinnedAnimation" + kAlpha,
                      "mask1 renderStencil.fx Basic" + kAlpha};
// One blur pass (the count after start-up) into the second buffer, then the image
// darkened by it.
const Lines kShadows = {"blur blurShadows.fx Basic" + kAlpha, "back blurShadows.fx Basic" + kMultiply};
const Lines kEdges = {"back edgeDetectRed.fx Basic" + kAlpha, "back edgeDetectGreen.fx Basic" + kAlpha,
                      "back edgeDetectOrange.fx Basic" + kAlpha};
// The translucent crate; the effect draws itself between them; the skinned one.
const Lines kLit = {"back StaticObjectDiffuseTextured.fx Basic" + kAlpha,
                    "back SmoothSkin.fx SmoothSkinnedAnimation" + kAlpha};
const Lines kSprites = {"back 2DTexture.fx Basic" + kAlpha, "back 2DTexture.fx Basic" + kMultiply};
const Lines kFullFrame = Fill("FillGBuffer.fx", "FillGBufferAnimated.fx") + kMasks + kShadows + kEdges + kLit;

Lines Straight(const std::string& staticEffect, const std::string& skinnedEffect) {
  return {"back " + staticEffect + " Basic" + kAlpha, "back " + staticEffect + " Basic" + kAlpha,
          "back " + skinnedEffect + " SmoothSkinnedAnimation" + kAlpha};
}

struct FilterCase {
  const char* name;
  std::uint8_t filter;
  Lines draws;
  int customRenders; // the visual effect draws itself only where the lit passes run
};
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

class FilterFrameTest : public RendererFrameTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterFrameTest, DrawsThePassesOfItsFilter) {
  const FilterCase& c = GetParam();
  renderer.SetGraphicsOptions(2, 1, c.filter);
  const auto draws = Frame();
  EXPECT_EQ(Describe(draws), c.draws);
  for (const auto& draw : draws) {
    EXPECT_FALSE(draw.samplesBoundTarget) << Describe(draw);
  }
  EXPECT_EQ(effect_.renders, c.customRenders);
  EXPECT_EQ(device->PresentCount(), 1u);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterFrameTest,
    ::testing::Values(
        FilterCase{"none", 0, kFullFrame + kSprites, 1},
        FilterCase{"pen_and_ink", 1,
                   Fill("FillGBuffer.fx", "FillGBufferAnimated.fx") +
                       Lines{"back outlineShader.fx Basic" + kAlpha} + kSprites,
                   0},
        FilterCase{"outlines", 2, kFullFrame + Lines{"back outlineShader.fx Basic" + kMultiply} + kSprites,
                   1},
        FilterCase{"black_white", 3, kFullFrame + kSprites, 1},
        FilterCase{"fish_eye", 4, kFullFrame + kSprites, 1},
        FilterCase{"normals", 5, Straight("renderNormals.fx", "renderNormalsAnimations.fx") + kSprites, 0},
        FilterCase{"depth", 6, Straight("renderDepth.fx", "renderDepthAnimations.fx") + kSprites, 0},
        FilterCase{"world_shift", 7,
                   Fill("FillGBufferShift.fx", "FillGBufferAnimatedShift.fx") + kMasks + kShadows + kSprites,
                   0},
        FilterCase{
            "small_world", 8,
            Fill("FillGBufferShift2.fx", "FillGBufferAnimatedShift2.fx") + kMasks + kShadows + kSprites, 0},
        // A filter byte past the last filter would end a scene never begun: it draws as none.
        FilterCase{"unknown_as_none", 9, kFullFrame + kSprites, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that cannot make the depth target (a 32-bit float target) leaves the G-buffer
// unfilled: its other two targets hold whatever they were made with. The views that
// read them (the edge composites, and the ink of "Pen and Ink" and "Outlines") are left
// out, as the lights over it are; the scene's lit objects and the sprites still draw.
class UnfilledGBufferTest : public RendererFrameTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(UnfilledGBufferTest, DrawsNothingThatReadsIt) {
  renderer.ReleaseRenderTargets();
  // The targets are made in the order G-buffer A, G-buffer B, depth target.
  device->FailNext(plat::gfx::GfxCall::CreateTexture, plat::gfx::GfxResult::NotAvailable, 1, 2);
  renderer.CreateRenderTargets();
  ASSERT_EQ(renderer.Targets().Texture(RenderTargetId::DepthTarget), nullptr);
  ASSERT_NE(renderer.Targets().Texture(RenderTargetId::GBufferA), nullptr);
  renderer.SetGraphicsOptions(2, 1, GetParam().filter);
  const auto draws = Frame();
  EXPECT_EQ(Describe(draws), GetParam().draws);
  EXPECT_EQ(device->PresentCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Filters, UnfilledGBufferTest,
                         ::testing::Values(FilterCase{"none", 0, kMasks + kShadows + kLit + kSprites, 1},
                                           FilterCase{"pen_and_ink", 1, kSprites, 0},
                                           FilterCase{"outlines", 2, kMasks + kShadows + kLit + kSprites, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The blur count is a signed byte: the options hand -1 as 255.
struct BlurCase {
  const char* name;
  std::uint8_t count;
  Lines draws;
};
void PrintTo(const BlurCase& c, std::ostream* os) {
  *os << c.name;
}

class BlurFrameTest : public RendererFrameTest, public ::testing::WithParamInterface<BlurCase> {};

TEST_P(BlurFrameTest, BlursThroughTheSecondBufferAndDarkensOnce) {
  renderer.SetGraphicsOptions(2, GetParam().count, 0);
  const auto draws = Frame();
  Lines blur;
  std::vector<std::uint32_t> sampled;
  for (const auto& draw : draws) {
    if (FileName(draw.effect.effect) == "blurShadows.fx") {
      blur.push_back(Describe(draw));
      sampled.push_back(draw.effect.textures.at("ShadowMap").surfaceId);
      EXPECT_FALSE(draw.samplesBoundTarget) << Describe(draw);
    }
  }
  EXPECT_EQ(blur, GetParam().draws);
  // Each pass reads what the one before it wrote; the darkening reads the last.
  const auto names = TargetNames();
  ASSERT_FALSE(sampled.empty());
  EXPECT_EQ(names.at(sampled.front()), "shadow");
  for (std::size_t i = 1; i < sampled.size(); ++i) {
    EXPECT_EQ(names.at(sampled[i]), GetParam().draws[i - 1].substr(0, GetParam().draws[i - 1].find(' ')));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, BlurFrameTest,
    ::testing::Values(BlurCase{"minus_one", 255, {"back blurShadows.fx Basic" + kMultiply}},
                      BlurCase{"zero", 0, {"back blurShadows.fx Basic" + kMultiply}},
                      BlurCase{"two",
                               2,
                               {"blur blurShadows.fx Basic" + kAlpha, "shadow blurShadows.fx Basic" + kAlpha,
                                "back blurShadows.fx Basic" + kMultiply}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
