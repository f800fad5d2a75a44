/*
 * Renders frames on a headless graphics device and checks the draws it records for the deferred
 * light pass: their order, shape, blend and depth states, shader values and textures. A test puts
 * light records into the deferred renderer, directly or by loading a lighting file, then renders
 * and picks out draws by the file name of their effect. The camera and the records stay editable
 * between frames, and a change shows in the next one rendered. Two parameterised suites then push
 * in cameras without a usable inverse and lights near the limit of a float, where the shader
 * values must stay finite.
 */
#include "engine/render/LightingFile.h"

#include "support/engine/MatrixTestSupport.h"
#include "support/engine/RendererFixture.h"
#include "tools/formats/LightingWriter.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>

namespace quill::test {
namespace {

using plat::gfx::Blend;
using plat::gfx::Cull;
using plat::gfx::RenderState;
using plat::gfx::RenderValue;

class LightPassTest : public RendererTest {
protected:
  LightPassTest() {
    // The camera 10 units behind the origin, looking along +z.
    camera.view = Translation(0, 0, 10);
    // Near plane 1 and far plane 2000 are the source of the 1999 and 2000/1999 that the first test
    // expects.
    camera.SetProjection(std::numbers::pi_v<float> / 4, 4.0f / 3.0f, 1.0f, 2000.0f);
    // Brightness reaches the light shaders under the name gamma. It differs from the saturation so
    // that a swap of the two would fail the test.
    renderer.SetBrightness(0.7f);
    renderer.SetSaturation(0.9f);
  }

  // Appends an enabled light and returns the record that the deferred renderer now owns, so a test
  // can go on editing it before the next frame. A type other than kPoint gets the ambient effect.
  CLightRecord& AddLight(std::int32_t type, float red, float green, float blue, float intensity) {
    auto light = std::make_unique<CLightRecord>();
    light->type = type;
    light->effect = video.LoadShader(type == CLightRecord::kPoint ? kPointLightEffect : kAmbientLightEffect);
    light->red = red;
    light->green = green;
    light->blue = blue;
    light->intensity = intensity;
    // The reference is taken before the move, because the pointer is null afterwards. The record
    // itself stays where it was allocated.
    CLightRecord& record = *light;
    renderer.Deferred().AppendLight(std::move(light));
    return record;
  }

  // The frame's light draws.
  std::vector<plat::gfx::DrawRecord> LightDraws() {
    std::vector<plat::gfx::DrawRecord> out;
    // Frame is called anew here, so a second call to LightDraws sees the lights and services as
    // they are by then.
    for (const auto& draw : Frame()) {
      const std::string file = FileName(draw.effect.effect);
      if (file == "deferredAmbientLight.fx" || file == "deferredPointLight.fx") {
        out.push_back(draw);
      }
    }
    return out;
  }

  // "sphere" for a draw of the point-light volume, "quad" for the corner quad.
  std::string Shape(const plat::gfx::DrawRecord& draw) const {
    plat::gfx::GfxMesh* const sphere = renderer.Mesh().Sphere();
    // The face count is compared as well as the buffer, so a draw of just part of the sphere
    // counts as other.
    if (draw.vertexBufferId == IdOf(sphere->VertexBuffer()) && draw.primitiveCount == sphere->GetNumFaces()) {
      return "sphere";
    }
    return draw.stride == 28 && draw.primitiveCount == 2 && draw.numVertices == 4 ? "quad" : "other";
  }

  // Gives the id by which a draw record names its vertex buffer, or 0 for a null buffer or one
  // that is not headless. Declaring this overload hides the ones inherited from RendererTest, so
  // the using line below is needed to keep the texture calls compiling.
  static std::uint32_t IdOf(plat::gfx::GfxVertexBuffer* buffer) {
    auto* headless = dynamic_cast<plat::gfx::HeadlessResource*>(buffer);
    return headless != nullptr ? headless->Id() : 0;
  }
  using RendererTest::IdOf;
};

// Mixes both kinds of light with a disabled one and expects the draws in the order the lights were
// appended, not grouped by kind.
TEST_F(LightPassTest, DrawsEachEnabledLightOnceWithItsShapeAndValues) {
  AddLight(CLightRecord::kAmbient, 1.0f, 0.5f, 0.25f, 0.8f);
  CLightRecord& off = AddLight(CLightRecord::kPoint, 1, 1, 1, 9);
  off.enabled = false;
  CLightRecord& lamp = AddLight(CLightRecord::kPoint, 0.2f, 0.4f, 0.6f, 3.0f);
  lamp.position = CVector3(10, 20, 30);
  lamp.attenuationExponent = 3;
  // Halves the 3.0 given above, so the shader is expected to receive 1.5.
  lamp.halfIntensity = true;
  AddLight(CLightRecord::kAmbient, 0, 0, 1, 0.5f);

  const auto draws = LightDraws();
  // An assertion that ends the test, since the lines below index three draws.
  ASSERT_EQ(draws.size(), 3u) << "the disabled light is left out";
  EXPECT_EQ(Describe(draws[0]), "back deferredAmbientLight.fx Basic one/one");
  EXPECT_EQ(Describe(draws[1]), "back deferredPointLight.fx Basic one/one");
  EXPECT_EQ(Describe(draws[2]), "back deferredAmbientLight.fx Basic one/one");
  EXPECT_EQ(Shape(draws[0]), "quad");
  EXPECT_EQ(Shape(draws[1]), "sphere");
  EXPECT_EQ(Shape(draws[2]), "quad");

  // The values every light is given alike.
  const CMatrix viewProjection = camera.view.Times(camera.projection);
  const CRenderTargets& targets = renderer.Targets();
  // Far minus near, 2000 - 1. The corner width is 4/3 of it, about 2665.3.
  const float d = 1999.0f;
  const float w = 4.0f / 3.0f * d;
  for (const auto& draw : draws) {
    const auto& v = draw.effect.values;
    // The view and projection are handed over unchanged and compare exactly. The inverses below
    // are computed, so they get a tolerance.
    EXPECT_EQ(v.at("viewMat"), Rows(camera.view));
    EXPECT_EQ(v.at("projMat"), Rows(camera.projection));
    // inverse(view * projection) undoes view * projection.
    const CMatrix undone = FromRows(v.at("invViewProj")).Times(viewProjection);
    ExpectNear(Rows(undone), Rows(Translation(0, 0, 0)), "invViewProj * viewProj", 1e-4f);
    // The view moves the world by +10 along z, so its inverse moves by -10, which is also the
    // camera's place in the world.
    ExpectNear(v.at("invView"), Rows(Translation(0, 0, -10)), "invView", 1e-4f);
    EXPECT_EQ(v.at("cameraWorld"), v.at("invView"));
    ExpectNear(Rows(FromRows(v.at("invProj")).Times(camera.projection)), Rows(Translation(0, 0, 0)),
               "invProj * projection", 1e-4f);
    ExpectNear(v.at("cameraPosition"), {0, 0, -10, 1}, "cameraPosition", 1e-4f);
    // A fixed half-angle of pi/4: the corners span the depth range itself.
    ExpectNear(v.at("frustumCorners"), {w, d, d, 1, -w, d, d, 1, w, -d, d, 1, -w, -d, d, 1}, "frustumCorners",
               1e-3f);
    // This is -far / (far - near), about -1.0005. With near at 1, multiplying by near changes
    // nothing, so these planes cannot tell the two forms apart.
    EXPECT_FLOAT_EQ(v.at("planeX").front(), -2000.0f / 1999.0f);
    EXPECT_FLOAT_EQ(v.at("planeY").front(), -2000.0f / 1999.0f);
    EXPECT_EQ(v.at("screenWidth"), Floats{1024});
    EXPECT_EQ(v.at("screenHeight"), Floats{768});
    EXPECT_EQ(v.at("shadowMapSize"), (Floats{256, 256}));
    EXPECT_EQ(v.at("gamma"), Floats{0.7f});
    EXPECT_EQ(v.at("saturation"), Floats{0.9f});
    // The textures are compared by surface id, which ties the sampler names to the two geometry
    // buffers and the depth target in this order.
    EXPECT_EQ(draw.effect.textures.at("rur1").surfaceId, IdOf(targets.Texture(RenderTargetId::GBufferA)));
    EXPECT_EQ(draw.effect.textures.at("rur2").surfaceId, IdOf(targets.Texture(RenderTargetId::GBufferB)));
    EXPECT_EQ(draw.effect.textures.at("rur3").surfaceId, IdOf(targets.Texture(RenderTargetId::DepthTarget)));
    // Lights add up regardless of depth; the sphere keeps only its inside faces.
    EXPECT_EQ(draw.State(RenderState::ZEnable), 0u);
    EXPECT_EQ(draw.State(RenderState::SrcBlend), RenderValue(Blend::One));
    EXPECT_EQ(draw.State(RenderState::DestBlend), RenderValue(Blend::One));
  }

  // The ambient lights: the screen quad's placement, their colours and intensities.
  const Floats screenQuad = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(draws[0].effect.values.at("gWVP"), screenQuad);
  EXPECT_EQ(draws[0].effect.values.at("worldMat"),
            (Floats{512, 0, 0, 0, 0, 384, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(draws[0].effect.values.at("lightColor"), (Floats{1.0f, 0.5f, 0.25f, 1}));
  EXPECT_EQ(draws[0].effect.values.at("lightIntensity"), Floats{0.8f});
  EXPECT_EQ(draws[0].State(RenderState::CullMode), RenderValue(Cull::None));
  EXPECT_EQ(draws[2].effect.values.at("lightColor"), (Floats{0, 0, 1, 1}));
  EXPECT_EQ(draws[2].effect.values.at("lightIntensity"), Floats{0.5f});

  // The point light: the sphere scaled by 25 around it, half its intensity.
  const auto& p = draws[1].effect.values;
  // Matrices here are stored by rows with the translation in the last row, so a product applies
  // its left factor first: world, then view, then projection.
  const CMatrix world = FromRows({25, 0, 0, 0, 0, 25, 0, 0, 0, 0, 25, 0, 10, 20, 30, 1});
  EXPECT_EQ(p.at("worldMat"), Rows(world));
  ExpectNear(p.at("gWVP"), Rows(world.Times(viewProjection)), "gWVP", 1e-4f);
  EXPECT_EQ(p.at("lightPosition"), (Floats{10, 20, 30, 1}));
  EXPECT_EQ(p.at("lightColor"), (Floats{0.2f, 0.4f, 0.6f, 1}));
  EXPECT_EQ(p.at("lightIntensity"), Floats{1.5f});
  EXPECT_EQ(p.at("attenExponent"), Floats{3});
  EXPECT_EQ(draws[1].State(RenderState::CullMode), RenderValue(Cull::Clockwise));
}

// The light pass draws with the depth test off. A sprite drawn in the same frame must find it on
// again, with ordinary alpha blending instead of the lights' one/one.
TEST_F(LightPassTest, TheFrameAfterTheLightsHasItsDepthTestBack) {
  AddLight(CLightRecord::kAmbient, 1, 1, 1, 1);
  AddSprite(1, 0);
  std::vector<std::string> sprites;
  for (const auto& draw : Frame()) {
    if (FileName(draw.effect.effect) == "2DTexture.fx") {
      EXPECT_EQ(draw.State(RenderState::ZEnable), 1u);
      sprites.push_back(Describe(draw));
    }
  }
  // Without this check the loop above would pass even if no sprite had been drawn.
  EXPECT_EQ(sprites, std::vector<std::string>{"back 2DTexture.fx Basic srcalpha/invsrcalpha"});
}

// Covers three reasons for a light to be skipped: an effect of -1, an effect whose file is
// missing, and no camera service.
TEST_F(LightPassTest, ALightWithoutItsEffectOrWithoutACameraDrawsNothing) {
  AddLight(CLightRecord::kAmbient, 1, 1, 1, 1).effect = -1;
  AddLight(CLightRecord::kPoint, 1, 1, 1, 1).effect = video.LoadShader("../resources/shaders/missing.fx");
  EXPECT_TRUE(LightDraws().empty());
  AddLight(CLightRecord::kAmbient, 1, 1, 1, 1);
  // The good light is drawn beside the two unusable ones. This also shows that the empty result
  // further down comes from the missing camera.
  EXPECT_EQ(LightDraws().size(), 1u);
  // Copies the installed services and clears just the camera, so the renderer and device remain in
  // place.
  GameServices services = GameServices::Installed();
  services.camera = nullptr;
  ScopedGameServices noCamera(services);
  EXPECT_TRUE(LightDraws().empty());
}

// A camera whose matrices cannot be inverted, or whose planes coincide.
struct SingularCase {
  const char* name;
  Floats view;
  Floats projection;
  float nearPlane;
  float farPlane;
};
// GoogleTest finds PrintTo by argument lookup and shows the name in failure messages. Without it
// the parameter would be printed as raw bytes.
void PrintTo(const SingularCase& c, std::ostream* os) {
  *os << c.name;
}

const Floats kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const Floats kZero(16, 0.0f);
// Rounded terms for the fixture's own camera: 1/tan(pi/8) is 2.41, that over 4/3 is 1.81, and
// 2000/1999 is 1.0005.
const Floats kPerspective = {1.81f, 0, 0, 0, 0, 2.41f, 0, 0, 0, 0, 1.0005f, 1, 0, 0, -1.0005f, 0};
// Invertible in double precision, but its inverse does not fit in a float.
const Floats kTiny = {1e-39f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class SingularCameraTest : public LightPassTest, public ::testing::WithParamInterface<SingularCase> {};

TEST_P(SingularCameraTest, GivesTheLightsDefinedValues) {
  const SingularCase& c = GetParam();
  // The matrices and planes are written directly instead of through SetProjection, so a case can
  // pair a sound matrix with planes that make no sense.
  camera.view = FromRows(c.view);
  camera.projection = FromRows(c.projection);
  camera.nearPlane = c.nearPlane;
  camera.farPlane = c.farPlane;
  AddLight(CLightRecord::kAmbient, 1, 1, 1, 1);
  AddLight(CLightRecord::kPoint, 1, 1, 1, 1).position = CVector3(1, 2, 3);
  const auto draws = LightDraws();
  // Both lights are still drawn with such a camera, unlike the case without a camera. This also
  // keeps the loop below from passing on an empty list.
  ASSERT_EQ(draws.size(), 2u);
  for (const auto& draw : draws) {
    for (const auto& [name, values] : draw.effect.values) {
      for (const float value : values) {
        EXPECT_TRUE(std::isfinite(value)) << name << " in " << FileName(draw.effect.effect);
      }
    }
  }
}

// PlanesThatCoincide makes far minus near 5 - 5 = 0, the divisor in the planeX value of the first
// test. The case names become test names, so they must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cameras, SingularCameraTest,
                         ::testing::Values(SingularCase{"ZeroView", kZero, kPerspective, 1, 2000},
                                           SingularCase{"ZeroProjection", kIdentity, kZero, 1, 2000},
                                           SingularCase{"InverseTooLargeForAFloat", kTiny, kIdentity, 1,
                                                        2000},
                                           SingularCase{"PlanesThatCoincide", kIdentity, kPerspective, 5, 5},
                                           SingularCase{"NeverSet", kZero, kZero, 0, 0}),
                         [](const ::testing::TestParamInfo<SingularCase>& info) { return info.param.name; });

// Numbers a level's lighting file may hold that are each a float, but that no longer are
// once a pass has combined them: a light that far out of sight, or ambient lights that
// bright together. Every value the frame hands the device stays a number, and the
// lights beside them still light the level.
struct HugeLightCase {
  const char* name;
  std::vector<tools::LightingEntry> entries;
  // Counts the light that the test adds to the entries too.
  std::size_t lightDraws;
};
void PrintTo(const HugeLightCase& c, std::ostream* os) {
  *os << c.name;
}

// Finite in itself, about 3.4e38, but a sum of two of them or a product with a projection factor
// such as 1.81 overflows to infinity.
constexpr float kLargest = std::numeric_limits<float>::max();

class HugeLightTest : public LightPassTest, public ::testing::WithParamInterface<HugeLightCase> {};

TEST_P(HugeLightTest, HandsTheDeviceOnlyNumbers) {
  const HugeLightCase& c = GetParam();
  std::vector<tools::LightingEntry> entries = c.entries;
  // An ordinary point light at the origin joins the entries, so each case also shows that a normal
  // light is still drawn beside the extreme ones.
  entries.push_back(tools::PointLightEntry(1, 1, 1, 1, 0, 0, 0, 2, false));
  dir_.Write("resources/levels/huge.lighting", AsText(tools::WriteLighting(entries)));
  LoadLightingFile(renderer.Deferred(), video, "../resources/levels/huge.lighting");
  ASSERT_EQ(renderer.Deferred().Lights().size(), entries.size()) << "every light is a number";
  CRenderInstance& glass = AddStatic(1, StaticMesh(kCrate));
  // Puts a draw that is not a light into the frame. The loop below checks the values of each draw,
  // whatever its effect.
  glass.translucent = true;
  const auto draws = Frame();
  std::size_t lightDraws = 0;
  for (const auto& draw : draws) {
    const std::string file = FileName(draw.effect.effect);
    lightDraws += file == "deferredAmbientLight.fx" || file == "deferredPointLight.fx" ? 1 : 0;
    for (const auto& [name, values] : draw.effect.values) {
      for (const float value : values) {
        EXPECT_TRUE(std::isfinite(value)) << name << " in " << file << " is " << value;
      }
    }
  }
  EXPECT_EQ(lightDraws, c.lightDraws);
}

// The far point lights are not drawn, which leaves the added one. Ambient lights are drawn however
// bright: two plus the added light make 3, three make 4. In the last case a running float sum is
// infinite after two lights, and the negative third cannot bring it back.
INSTANTIATE_TEST_SUITE_P(
    Files, HugeLightTest,
    ::testing::Values(HugeLightCase{"PointLightAtTheLargestX",
                                    {tools::PointLightEntry(1, 1, 1, 1, kLargest, 0, 0, 2, false)},
                                    1},
                      HugeLightCase{"PointLightAtTheLowestY",
                                    {tools::PointLightEntry(1, 1, 1, 1, 0, -kLargest, 0, 2, true)},
                                    1},
                      HugeLightCase{"TwoAmbientLightsAtTheLargestIntensity",
                                    {tools::AmbientLightEntry(1, 1, 1, kLargest),
                                     tools::AmbientLightEntry(1, 1, 1, kLargest)},
                                    3},
                      HugeLightCase{"AmbientLightsOfOppositeLargestIntensities",
                                    {tools::AmbientLightEntry(1, 1, 1, kLargest),
                                     tools::AmbientLightEntry(1, 1, 1, kLargest),
                                     tools::AmbientLightEntry(1, 1, 1, -kLargest)},
                                    4}),
    [](const ::testing::TestParamInfo<HugeLightCase>& info) { return info.param.name; });

} // namespace
} // namespace quill::test
