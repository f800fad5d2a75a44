// A known scene drawn by the renderer with the sample tree's effects, on the headless
// device and on the OpenGL device: a floor, a textured crate in outline group 1, a
// skinned box, an ambient light and a shadow-casting point light, and, as a case asks,
// a full-screen sprite or a text.
//
// What OpenGL draws is held against what the headless recording of the same frame
// implies (FrameModel: each draw's target, blend, parameters, buffers and textures
// give the colour at a pixel). Tolerances, per channel of 255: 6 for lit colours (the
// G-buffer keeps normals in 8 bits and the lights find positions again from depth),
// 3 for sprites, glyphs and the depth view. Edges are left out: only pixels the model
// calls settled (no shape's, shadow's or light volume's edge near them) are compared.
#include "support/TempDir.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/FakeGameWorld.h"
#include "support/engine/FrameModel.h"
#include "support/engine/MatrixTestSupport.h"
#include "support/engine/ResourceTestSupport.h"
#include "support/engine/SceneSupport.h"
#include "support/engine/ScopedGameServices.h"
#include "support/platform/GlTestSupport.h"

#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CLightRecord.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/FrameSource.h"
#include "engine/render/LightingFile.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/headless/HeadlessSurface.h"
#include "platform/gfx/headless/HeadlessTexture.h"
#include "platform/system/Clock.h"
#include "tools/formats/BffWriter.h"
#include "tools/formats/PngWriter.h"
#include "tools/shaders/SampleEffects.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <sstream>

namespace quill::test {
namespace {

using plat::gfx::DrawRecord;

constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 120;
constexpr int kFrames = 30; // a shadow fades in over 25

constexpr float kLitTolerance = 6.0f / 255.0f;
constexpr float kFlatTolerance = 3.0f / 255.0f;

// Where the scene's pieces stand.
constexpr float kFloorZ = 60.0f;
constexpr float kCrate[3] = {-30.0f, 10.0f, 10.0f};
constexpr float kWalker[3] = {40.0f, 8.0f, 30.0f};
constexpr float kLamp[3] = {0.0f, 40.0f, -20.0f};
constexpr float kEye[3] = {0.0f, 100.0f, -140.0f};
constexpr float kLookAt[3] = {0.0f, 0.0f, 30.0f};
// The translucent panel faces the camera; its normals are the camera's up axis, at right
// angles to the way it is seen, so that what lights it by its facing shows everywhere.
constexpr float kPanel[3] = {50.0f, 15.0f, -30.0f};

struct SceneOptions {
  std::uint8_t filter = CRenderer::kFilterNone;
  bool sprite = false;
  bool text = false;
};

// The scene and the renderer that draws it, on one device, with the game's services
// installed for as long as it lives.
class SceneRig : public SceneRenderer {
public:
  SceneRig(plat::gfx::GfxDevice* device, const SceneOptions& options)
      : SceneRenderer(device, kWidth, kHeight, plat::gfx::Vec3{kEye[0], kEye[1], kEye[2]},
                      plat::gfx::Vec3{kLookAt[0], kLookAt[1], kLookAt[2]}) {
    renderer.SetGraphicsOptions(2, 1, options.filter);

    CRenderInstance& floor = AddStatic(1, "../resources/meshes/floor.meb");
    floor.world = Translation(0, 0, kFloorZ);
    floor.ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    CRenderInstance& crate = AddStatic(2, "../resources/meshes/crate.meb");
    crate.world = Translation(kCrate[0], kCrate[1], kCrate[2]);
    crate.ambient = {1, 1, 1, 1};
    crate.castsShadow = true;
    crate.outlineGroup = 1;
    crate.keyColor = 0.25f;

    // A level piece (the outlined effect, a texture from the level's folder), see-through.
    CRenderInstance& panel = AddStatic(4, "../resources/meshes/panel.meb", true);
    panel.world = Translation(kPanel[0], kPanel[1], kPanel[2]);
    panel.ambient = {1, 1, 1, 0.8f};
    panel.translucent = true;

    TestOwner owner;
    walker = std::make_unique<CAnimatedRenderInstance>();
    walker->meshIndex = video.LoadAnimation(owner, "../resources/meshes/walker.meb", 0, -1);
    walker->world = Translation(kWalker[0], kWalker[1], kWalker[2]);
    walker->ambient = {0.2f, 0.5f, 0.8f, 1.0f};
    // Joint 0 turns the box a little and lifts it by 2; joint 1 moves its top half a
    // joint's worth (half the weight) to the side: a palette the identity would hide.
    plat::gfx::MatrixRotationY(&walker->palette[0], 0.4f);
    walker->palette[0].m[3][1] = 2.0f;
    walker->palette[1] = Translation(8.0f, 0.0f, 0.0f);
    walker->keyColor = 0.5f;
    animatedMap[3] = walker.get();

    AddWhiteLight(renderer, video, CLightRecord::kAmbient, 0.25f);
    AddWhiteLight(renderer, video, CLightRecord::kPoint, 1.0f, CVector3(kLamp[0], kLamp[1], kLamp[2]))
        .castsShadows = true;
    world.PlaceHero(kLamp[0], 0, kLamp[2]);

    if (options.sprite) {
      sprite.texture = video.LoadTexture("../resources/textures/backdrop.png");
      sprite.x = 0.5f;
      sprite.y = -0.5f;
      sprite.width = kWidth;
      sprite.height = kHeight;
      sprite.layer = 0;
      spriteMap[1] = &sprite;
    }
    if (options.text) {
      text.font = video.LoadFont("../resources/fonts/plain.bff", "../resources/fonts/page.png");
      std::strcpy(text.text, "Hi\nQ");
      text.x = 0.1f;
      text.y = 0.1f;
      text.size = 6;
      text.spacing = 14; // past the quad of 12 pixels: the glyphs do not overlap
      text.tint[0] = 1.0f;
      text.tint[1] = 0.8f;
      text.tint[2] = 0.6f;
      text.tint[3] = 1.0f;
      text.visible = 1;
      text.layer = 3;
      textMap[1] = &text;
    }
  }

  std::map<std::uint32_t, std::string> TargetNames() const { return RendererTargetNames(renderer.Targets()); }

private:
  std::unique_ptr<CAnimatedRenderInstance> walker;
  C2DRenderInstance sprite;
  CBitTextRecord text;
};

// A square of side 2 x half facing the camera from the scene's eye, its normals the
// camera's up axis.
tools::StaticMeb Panel(float half) {
  plat::gfx::Vec3 forward{kLookAt[0] - kEye[0], kLookAt[1] - kEye[1], kLookAt[2] - kEye[2]};
  plat::gfx::Vec3Normalize(&forward, forward);
  const plat::gfx::Vec3 worldUp{0, 1, 0};
  plat::gfx::Vec3 right;
  plat::gfx::Vec3Cross(&right, worldUp, forward);
  plat::gfx::Vec3Normalize(&right, right);
  plat::gfx::Vec3 up;
  plat::gfx::Vec3Cross(&up, forward, right);
  tools::StaticMeb mesh;
  mesh.name = "panel";
  mesh.texturePaths = {"art/glass.png"};
  const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (const auto& c : corners) {
    tools::StaticMeb::Vertex v;
    v.position[0] = (right.x * c[0] + up.x * c[1]) * half;
    v.position[1] = (right.y * c[0] + up.y * c[1]) * half;
    v.position[2] = (right.z * c[0] + up.z * c[1]) * half;
    v.normal[0] = -up.x; // static mesh files hold x negated
    v.normal[1] = up.y;
    v.normal[2] = up.z;
    v.uv0[0] = c[0] * 0.5f + 0.5f;
    v.uv0[1] = 0.5f - c[1] * 0.5f;
    mesh.vertices.push_back(v);
  }
  mesh.indices = {0, 1, 2, 2, 3, 0};
  return mesh;
}

std::string Png(const tools::RgbaImage& image) {
  return AsText(tools::WritePng(image));
}

std::string FileName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A draw as both devices must agree on it: targets, effect, technique, states,
// textures and every value but the clock's.
std::string Describe(const DrawRecord& d, const std::map<std::uint32_t, std::string>& targets) {
  const auto name = [&](std::uint32_t id) {
    const auto it = targets.find(id);
    return it != targets.end() ? it->second : std::string(id != 0 ? "?" : "-");
  };
  std::ostringstream out;
  out << name(d.targetIds[0]) << '+' << name(d.targetIds[1]) << '+' << name(d.targetIds[2]) << ' '
      << FileName(d.effect.effect) << ' ' << d.effect.technique << " states";
  for (const std::uint32_t s : d.states) {
    out << ' ' << s;
  }
  out << " prims " << d.primitiveCount << " stride " << d.stride;
  for (const auto& [param, texture] : d.effect.textures) {
    const auto it = targets.find(texture.surfaceId);
    out << ' ' << param << '=' << (it != targets.end() ? it->second : FileName(texture.label));
  }
  for (const auto& [param, values] : d.effect.values) {
    if (param == "worldTime") {
      continue;
    }
    out << ' ' << param << '=';
    for (const float v : values) {
      out << v << ',';
    }
  }
  return out.str();
}

struct PixelCheck {
  std::uint32_t x, y;
  Rgba expected;
};

class GlSceneTest : public ::testing::Test {
protected:
  GlSceneTest() : cwd_(MakeTree()), gl_(kWidth, kHeight, plat::gfx::test::WindowedParams(kWidth, kHeight)) {
    // One clock for both devices: "World Shift" moves with it.
    clock_.SetCounter(3'500'000'000);
    plat::SetClockSource(&clock_);
  }
  ~GlSceneTest() override {
    model_.reset();
    headlessRig_.reset();
    plat::SetClockSource(nullptr);
  }

  std::filesystem::path MakeTree() {
    std::filesystem::create_directories(dir_.Path() / "resources/shaders");
    std::string error;
    EXPECT_TRUE(tools::WriteSampleEffects(dir_.Path() / "resources/shaders", error)) << error;
    dir_.Write("resources/meshes/floor.meb", AsText(tools::WriteStaticMeb(Floor(150))));
    dir_.Write("resources/meshes/crate.meb", AsText(tools::WriteStaticMeb(Cube(10, {"art/crate.png"}))));
    dir_.Write("resources/meshes/walker.meb", AsText(tools::WriteSkinnedMeb(SkinnedCube(8))));
    dir_.Write("resources/meshes/panel.meb", AsText(tools::WriteStaticMeb(Panel(8))));
    tools::RgbaImage glass(4, 4);
    for (std::uint32_t y = 0; y < 4; ++y) {
      for (std::uint32_t x = 0; x < 4; ++x) {
        glass.Set(x, y, 120, 200, 255, 200);
      }
    }
    dir_.Write("resources/Levels/glass.png", Png(glass));
    // The crate: orange, its top rows lighter, so that a texture upside down shows.
    tools::RgbaImage crate(8, 8);
    for (std::uint32_t y = 0; y < 8; ++y) {
      for (std::uint32_t x = 0; x < 8; ++x) {
        crate.Set(x, y, 200, static_cast<std::uint8_t>(y < 4 ? 160 : 100), 60, 255);
      }
    }
    dir_.Write("resources/textures/crate.png", Png(crate));
    // The backdrop: one texel per pixel of the screen, each telling where it is.
    tools::RgbaImage backdrop(kWidth, kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        backdrop.Set(x, y, static_cast<std::uint8_t>(x * 255 / (kWidth - 1)),
                     static_cast<std::uint8_t>(y * 255 / (kHeight - 1)), 128, 255);
      }
    }
    dir_.Write("resources/textures/backdrop.png", Png(backdrop));
    // A font page whose every glyph is a square of its own colour.
    tools::RgbaImage page(512, 512);
    for (std::uint32_t g = 0; g < 100; ++g) {
      const std::uint32_t left = (g % 10) * 48;
      const std::uint32_t top = (g / 10) * 48;
      for (std::uint32_t y = 0; y < 47; ++y) {
        for (std::uint32_t x = 0; x < 47; ++x) {
          page.Set(left + x, top + y, static_cast<std::uint8_t>(g * 5 % 256),
                   static_cast<std::uint8_t>(255 - g * 5 % 256), static_cast<std::uint8_t>(g * 37 % 256),
                   255);
        }
      }
    }
    dir_.Write("resources/fonts/page.png", Png(page));
    dir_.Write("resources/fonts/plain.bff", AsText(tools::WriteBff(tools::SampleBff())));
    std::filesystem::create_directories(dir_.Path() / "Bin");
    return dir_.Path() / "Bin";
  }

  // Draws the scene on both devices, the last frame (and `after`, which draws more on a
  // rig) written down by each, and reads the OpenGL back buffer back. The headless rig
  // stays: the model reads its objects.
  using After = std::function<void(SceneRig&)>;
  void Draw(const SceneOptions& options, const After& after = nullptr) {
    const After last = after ? after : After([](SceneRig& rig) { rig.Draw(1); });
    headlessRig_ = std::make_unique<SceneRig>(headless_.Get(), options);
    headlessRig_->Draw(kFrames - 1);
    headless_->ClearRecords();
    last(*headlessRig_);
    headlessTargets_ = headlessRig_->TargetNames();
    model_ = std::make_unique<FrameModel>(
        *headless_.Get(), std::vector<DrawRecord>(headless_->Draws().begin(), headless_->Draws().end()),
        headlessTargets_, kWidth, kHeight);

    SceneRig rig(gl_.Device(), options);
    rig.Draw(kFrames - 1);
    gl_.Device()->SetRecording(true);
    gl_.Device()->ClearRecords();
    last(rig);
    gl_.Device()->SetRecording(false);
    glDraws_.assign(gl_.Device()->Draws().begin(), gl_.Device()->Draws().end());
    glTargets_ = rig.TargetNames();
    pixels_.clear();
    ASSERT_EQ(gl_.Device()->ReadBack(rig.renderer.Targets().BackBuffer(), &pixels_),
              plat::gfx::GfxResult::Ok);
    ASSERT_EQ(pixels_.size(), std::size_t{kWidth} * kHeight);
    EXPECT_TRUE(gl_.Device()->DebugErrors().empty()) << gl_.Device()->DebugErrors().front();
  }

  Rgba Pixel(std::uint32_t x, std::uint32_t y) const {
    const std::uint32_t p = pixels_[std::size_t{y} * kWidth + x];
    return {static_cast<float>((p >> 16) & 0xFF) / 255.0f, static_cast<float>((p >> 8) & 0xFF) / 255.0f,
            static_cast<float>(p & 0xFF) / 255.0f, 1.0f};
  }

  // Every check's pixel holds its colour within `tolerance`; the first few that do
  // not are told.
  void ExpectPixels(const std::vector<PixelCheck>& checks, float tolerance, const char* what) const {
    int wrong = 0;
    std::ostringstream told;
    for (const PixelCheck& c : checks) {
      const Rgba got = Pixel(c.x, c.y);
      const float off = std::max(
          {std::abs(got.r - c.expected.r), std::abs(got.g - c.expected.g), std::abs(got.b - c.expected.b)});
      if (off > tolerance) {
        if (++wrong <= 8) {
          told << "\n  (" << c.x << ", " << c.y << "): " << Bytes(got) << ", expected " << Bytes(c.expected);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << what << ": " << wrong << " of " << checks.size() << " pixels differ" << told.str();
  }
  static std::string Bytes(const Rgba& c) {
    std::ostringstream out;
    out << '(' << std::lround(c.r * 255) << ", " << std::lround(c.g * 255) << ", " << std::lround(c.b * 255)
        << ')';
    return out.str();
  }

  // The settled pixels of the scene that `which` picks, with the model's colours.
  std::vector<PixelCheck> ScenePixels(const std::function<bool(std::uint32_t, std::uint32_t)>& which) const {
    std::vector<PixelCheck> out;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        if (!model_->NearOverlay(x, y, 2.0f) && model_->SceneSettled(x, y) && which(x, y)) {
          out.push_back({x, y, model_->Scene(x, y)});
        }
      }
    }
    return out;
  }
  std::vector<PixelCheck> ScenePixels() const {
    return ScenePixels([](std::uint32_t, std::uint32_t) { return true; });
  }

  // Whether the nearest shape at a pixel stands at the world's x = `worldX`.
  bool OnShape(std::uint32_t x, std::uint32_t y, float worldX) const {
    const DrawRecord* draw = model_->DrawAt(x, y);
    if (draw == nullptr) {
      return false;
    }
    const auto world = draw->effect.values.find("gWorld");
    return world != draw->effect.values.end() && std::abs(world->second[12] - worldX) < 0.01f;
  }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  plat::ManualClock clock_;
  plat::gfx::test::GlWindowDevice gl_;
  plat::gfx::GfxRef<plat::gfx::HeadlessDevice> headless_ =
      plat::gfx::test::MakeDevice(plat::gfx::test::WindowedParams(kWidth, kHeight));
  std::unique_ptr<SceneRig> headlessRig_;
  std::unique_ptr<FrameModel> model_;
  std::map<std::uint32_t, std::string> headlessTargets_;
  std::vector<DrawRecord> glDraws_;
  std::map<std::uint32_t, std::string> glTargets_;
  std::vector<std::uint32_t> pixels_;
};

TEST_F(GlSceneTest, BothDevicesDrawTheSameFrame) {
  QUILL_REQUIRE_GL(gl_);
  Draw({CRenderer::kFilterNone, false, true});
  ASSERT_EQ(glDraws_.size(), model_->Draws().size());
  for (std::size_t i = 0; i < glDraws_.size(); ++i) {
    EXPECT_EQ(Describe(glDraws_[i], glTargets_), Describe(model_->Draws()[i], headlessTargets_))
        << "draw " << i;
  }
}

// The floor lit by the ambient light everywhere and by the point light only inside its
// volume and where it faces it; the crate and the skinned box by both.
TEST_F(GlSceneTest, FilterNoneLightsOnlyWhereTheLightFalls) {
  QUILL_REQUIRE_GL(gl_);
  Draw({});
  int insideVolume = 0;
  int outsideVolume = 0;
  int nothing = 0;
  const auto checks = ScenePixels([&](std::uint32_t x, std::uint32_t y) {
    const PixelHit& hit = model_->GBufferAt(x, y);
    if (hit.shape < 0) {
      ++nothing;
      return true;
    }
    for (const FrameModel::LightReach& r : model_->Reach(hit)) {
      ++(r.distance < r.radius ? insideVolume : outsideVolume);
    }
    return true;
  });
  ExpectPixels(checks, kLitTolerance, "the lit scene");
  EXPECT_GT(insideVolume, 2000) << "pixels the point light reaches";
  EXPECT_GT(outsideVolume, 500) << "pixels only the ambient light reaches";
  EXPECT_GT(nothing, 500) << "pixels where nothing is drawn";
  EXPECT_GT(ScenePixels([&](std::uint32_t x, std::uint32_t y) { return OnShape(x, y, kCrate[0]); }).size(),
            60u);
  EXPECT_GT(ScenePixels([&](std::uint32_t x, std::uint32_t y) { return OnShape(x, y, kWalker[0]); }).size(),
            30u);
}

// Group 1's mask gives the crate a red ring, inside and outside its edge.
TEST_F(GlSceneTest, TheOutlinedCrateIsRingedInItsGroupsColour) {
  QUILL_REQUIRE_GL(gl_);
  Draw({});
  ASSERT_EQ(model_->With("edgeDetectRed.fx").size(), 1u);
  const auto ring = ScenePixels([&](std::uint32_t x, std::uint32_t y) {
    const Rgba c = model_->Scene(x, y);
    return c.r > 0.99f && c.g < 0.01f && c.b < 0.01f;
  });
  ExpectPixels(ring, kFlatTolerance, "the red ring");
  EXPECT_GT(ring.size(), 60u);
}

// "Outlines": ink where the G-buffer's normals turn, multiplied over the lit image.
TEST_F(GlSceneTest, FilterOutlinesInksWhereTheNormalsTurn) {
  QUILL_REQUIRE_GL(gl_);
  Draw({CRenderer::kFilterOutlines});
  ASSERT_EQ(model_->With("outlineShader.fx").size(), 1u);
  const auto checks = ScenePixels();
  ExpectPixels(checks, kLitTolerance, "the outlined scene");
  const auto ink = ScenePixels([&](std::uint32_t x, std::uint32_t y) {
    const Rgba c = model_->Scene(x, y);
    return model_->GBufferAt(x, y).shape >= 0 && c.r + c.g + c.b == 0.0f;
  });
  EXPECT_GT(ink.size(), 40u) << "inked pixels";
}

// "Depth": the objects straight into the back buffer, lighter with distance.
TEST_F(GlSceneTest, FilterDepthGrowsWithDistance) {
  QUILL_REQUIRE_GL(gl_);
  Draw({CRenderer::kFilterDepth});
  const auto checks = ScenePixels();
  ExpectPixels(checks, kFlatTolerance, "the depth view");
  EXPECT_GT(checks.size(), 10000u);
  // Up the screen's middle column the floor lies farther and farther away.
  int last = -1;
  int rising = 0;
  for (std::uint32_t y = kHeight - 3; y > 2; --y) {
    const PixelHit& hit = model_->GBufferAt(kWidth / 2, y);
    if (hit.shape < 0 || !OnShape(kWidth / 2, y, 0.0f)) {
      continue;
    }
    const int grey = static_cast<int>(std::lround(Pixel(kWidth / 2, y).g * 255));
    EXPECT_GE(grey, last) << "row " << y;
    rising += grey > last ? 1 : 0;
    last = grey;
  }
  EXPECT_GT(rising, 10);
}

// The floor behind the crate, seen from the point light, is darkened by half the
// light's fade; beside it, it is not.
TEST_F(GlSceneTest, AShadowFallsBehindTheCaster) {
  QUILL_REQUIRE_GL(gl_);
  Draw({});
  const auto projections = model_->With("projectShadows.fx");
  ASSERT_EQ(projections.size(), 1u);
  ASSERT_GE(projections[0]->effect.values.at("intensity")[0], 1.0f) << "faded in";
  int shadowedFloor = 0;
  const auto shadowed = ScenePixels([&](std::uint32_t x, std::uint32_t y) {
    const PixelHit& hit = model_->GBufferAt(x, y);
    const bool inShadow = hit.shape >= 0 && model_->Shade(hit) < 1.0f;
    shadowedFloor += inShadow && OnShape(x, y, 0.0f) ? 1 : 0;
    return inShadow;
  });
  ExpectPixels(shadowed, kLitTolerance, "the shadowed pixels");
  EXPECT_GT(shadowedFloor, 60) << "floor pixels in a shadow";
  // One point straight behind the crate: its shadow, at half the light. The floor's
  // world is a translation, so the point in the floor's own terms is the world's less it.
  const DrawRecord& floorFill = *model_->Shape(0).draw;
  const std::vector<float>& world = floorFill.effect.values.at("gWorld");
  const std::vector<float>& wvp = floorFill.effect.values.at("gWVP");
  const float behind[4] = {-55.0f - world[12], 0.0f - world[13], 35.0f - world[14], 1.0f};
  float clip[4] = {};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      clip[c] += behind[r] * wvp[static_cast<std::size_t>(r * 4 + c)];
    }
  }
  const auto x = static_cast<std::uint32_t>((clip[0] / clip[3] * 0.5f + 0.5f) * kWidth);
  const auto y = static_cast<std::uint32_t>((0.5f - clip[1] / clip[3] * 0.5f) * kHeight);
  ASSERT_TRUE(model_->SceneSettled(x, y));
  EXPECT_FLOAT_EQ(model_->Shade(model_->GBufferAt(x, y)), 0.5f);
  ExpectPixels({{x, y, model_->Scene(x, y)}}, kLitTolerance, "behind the crate");
}

// Each glyph's square where its draw places it, in its cell's colour under the tint;
// around them the scene as it was.
TEST_F(GlSceneTest, GlyphsLandInPlace) {
  QUILL_REQUIRE_GL(gl_);
  Draw({CRenderer::kFilterNone, false, true});
  ASSERT_EQ(model_->With("BitmapFontShader.fx").size(), 3u);
  std::vector<PixelCheck> glyphs;
  std::vector<PixelCheck> around;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      if (const std::optional<Rgba> c = model_->Overlay(x, y, 2.0f); c && model_->NearOverlay(x, y, 0.0f)) {
        glyphs.push_back({x, y, *c});
      } else if (!model_->NearOverlay(x, y, 2.0f) && model_->NearOverlay(x, y, 6.0f) &&
                 model_->SceneSettled(x, y)) {
        around.push_back({x, y, model_->Scene(x, y)});
      }
    }
  }
  ExpectPixels(glyphs, kFlatTolerance, "the glyphs");
  ExpectPixels(around, kLitTolerance, "around the glyphs");
  EXPECT_GT(glyphs.size(), 3u * 40u);
  EXPECT_GT(around.size(), 100u);
}

// A sprite at (0.5, -0.5) as large as the screen covers it exactly: every pixel, edges
// included, is its texel.
TEST_F(GlSceneTest, TheSpriteAtTheCentreFillsTheScreen) {
  QUILL_REQUIRE_GL(gl_);
  Draw({CRenderer::kFilterNone, true, false});
  ASSERT_EQ(model_->With("2DTexture.fx").size(), 1u);
  std::vector<PixelCheck> checks;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::optional<Rgba> c = model_->Overlay(x, y, 0.25f);
      ASSERT_TRUE(c.has_value()) << "(" << x << ", " << y << ") is not inside the sprite";
      checks.push_back({x, y, *c});
    }
  }
  ExpectPixels(checks, kFlatTolerance, "the sprite");
  // The texel of each corner is the corner's.
  ExpectPixels({{0, 0, {0, 0, 128.0f / 255, 1}}, {kWidth - 1, kHeight - 1, {1, 1, 128.0f / 255, 1}}},
               kFlatTolerance, "the sprite's corners");
}

// Every screen filter, against its recording: "Black / White" grades the lights and
// the translucent panel grey, "Fish Eye" widens the camera, "World Shift" and "Small
// World" bend the floor about the eye, "Normals" and "Depth" show the objects straight.
struct FilterCase {
  const char* name;
  std::uint8_t filter;
};

const FilterCase kFilters[] = {
    {"None", CRenderer::kFilterNone},
    {"PenAndInk", CRenderer::kFilterPenAndInk},
    {"Outlines", CRenderer::kFilterOutlines},
    {"BlackWhite", CRenderer::kFilterBlackWhite},
    {"FishEye", CRenderer::kFilterFishEye},
    {"Normals", CRenderer::kFilterNormals},
    {"Depth", CRenderer::kFilterDepth},
    {"WorldShift", CRenderer::kFilterWorldShift},
    {"SmallWorld", CRenderer::kFilterSmallWorld},
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

class GlSceneFilterTest : public GlSceneTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(GlSceneFilterTest, DrawsWhatItsRecordingImplies) {
  QUILL_REQUIRE_GL(gl_);
  Draw({GetParam().filter});
  const auto checks = ScenePixels();
  ExpectPixels(checks, kLitTolerance, GetParam().name);
  EXPECT_GT(checks.size(), std::size_t{kWidth} * kHeight * 6 / 10) << "settled pixels";
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, GlSceneFilterTest, ::testing::ValuesIn(kFilters),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// The mesh passes hand a mesh's own effect no saturation and no ambience (only the
// translucent pass does): the effect's own initial values stand, and the object keeps
// its colours instead of turning grey.
TEST_F(GlSceneTest, AnObjectDrawnWithItsOwnEffectKeepsItsColours) {
  QUILL_REQUIRE_GL(gl_);
  Draw({}, [](SceneRig& rig) {
    rig.Draw(1);
    auto* device = dynamic_cast<plat::gfx::HeadlessDevice*>(rig.renderer.Device());
    device->ClearRecords();
    device->Clear(plat::gfx::kClearTarget | plat::gfx::kClearZBuffer, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    rig.renderer.Mesh().DrawStatic(false, 0);
    rig.renderer.Mesh().DrawSkinned(false, 0);
    device->EndScene();
  });
  const auto crate = model_->With("StaticObjectDiffuseTextured.fx");
  ASSERT_EQ(crate.size(), 1u);
  EXPECT_EQ(crate[0]->effect.values.at("saturation"), std::vector<float>{1.0f});
  ASSERT_EQ(model_->With("StaticObjectDiffuse.fx").size(), 1u) << "the floor";
  ASSERT_EQ(model_->With("SmoothSkin.fx").size(), 1u) << "the skinned box";
  const auto checks = ScenePixels();
  ExpectPixels(checks, kLitTolerance, "the objects with their own effects");
  int coloured = 0;
  for (const PixelCheck& c : checks) {
    const Rgba got = Pixel(c.x, c.y);
    coloured += OnShape(c.x, c.y, kCrate[0]) && got.r - got.b > 0.2f ? 1 : 0;
  }
  EXPECT_GT(coloured, 60) << "crate pixels in their orange";
}

} // namespace
} // namespace quill::test
