#include "engine/render/LightingFile.h"

#include "support/engine/MatrixTestSupport.h"
#include "support/engine/RendererFixture.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numbers>

namespace quill::test {
namespace {

using plat::gfx::RenderState;

// A level of three shadow-casting lights A, B and C in a row along x, 60 units apart,
// behind an ambient light and a point light that casts no shadow, all at height 10.
class ShadowPassTest : public RendererTest {
protected:
  ShadowPassTest() {
    camera.view = Translation(0, -10, 100);
    camera.SetProjection(std::numbers::pi_v<float> / 4, 4.0f / 3.0f, 1.0f, 2000.0f);
    LoadLevel();
  }

  void AddLight(std::int32_t type, float x, bool shadows) {
    auto light = std::make_unique<CLightRecord>();
    light->type = type;
    light->effect = video.LoadShader(type == CLightRecord::kPoint ? kPointLightEffect : kAmbientLightEffect);
    light->intensity = 1.0f;
    light->position = CVector3(x, 10, 0);
    light->castsShadows = shadows;
    renderer.Deferred().AppendLight(std::move(light));
  }
  // What the level loader does: every light deleted, then the level's own.
  void LoadLevel() {
    renderer.Deferred().DeleteLights();
    AddLight(CLightRecord::kAmbient, 0, false);
    AddLight(CLightRecord::kPoint, 0, true);   // A
    AddLight(CLightRecord::kPoint, 60, true);  // B
    AddLight(CLightRecord::kPoint, 120, true); // C
    AddLight(CLightRecord::kPoint, 30, false);
  }

  // "A 0.48, B 0.52": each shadow light by its light's letter, with its fade.
  std::string Entries() const {
    std::string out;
    for (const auto& shadow : renderer.Deferred().ShadowLights()) {
      char text[32];
      const char name = shadow->lightIndex >= 1 && shadow->lightIndex <= 3
                            ? static_cast<char>('A' + shadow->lightIndex - 1)
                            : '?';
      std::snprintf(text, sizeof text, "%s%c %.2f", out.empty() ? "" : ", ", name,
                    static_cast<double>(shadow->fade));
      out += text;
    }
    return out;
  }
  // The hero at x along the row of lights, then one choice of the shadow lights.
  std::string Step(float x) {
    world.PlaceHero(x, 10, 0);
    renderer.Deferred().ChooseShadowLights();
    return Entries();
  }
  static float WalkX(int frame) { return -30.0f + 5.0f * static_cast<float>(frame); }
  // The shadow quality as the options screen sets it, with the reset that makes the
  // maps for it.
  void ResetToShadowQuality(std::uint8_t quality) {
    renderer.SetGraphicsOptions(quality, 1, CRenderer::kFilterNone);
    renderer.ReleaseDeviceResources();
    renderer.RestoreDeviceResources(device->Params());
  }

  // The frame's draws of the shadow effects, described.
  std::vector<std::string> ShadowDraws() {
    std::vector<std::string> out;
    for (const auto& draw : Frame()) {
      const std::string file = FileName(draw.effect.effect);
      if (file.find("Shadows") != std::string::npos && file != "blurShadows.fx") {
        out.push_back(Describe(draw));
      }
    }
    return out;
  }
};

// The hero walks from x = -30 along the row, 5 units a frame. The two lights nearest
// it cast shadows, whatever order the list holds them in: A and B until it passes
// x = 60, halfway from A to C, then B and C. Fades rise to a little above 1 and fall
// to 0, where the entry goes.
const std::vector<std::string> kWalk = {
    // frame 0, x -30: A nearest, B second, both new
    "A 0.00, B 0.00",
    "A 0.04, B 0.04",
    "A 0.08, B 0.08",
    "A 0.12, B 0.12",
    "A 0.16, B 0.16",
    "A 0.20, B 0.20",
    "A 0.24, B 0.24",
    "A 0.28, B 0.28",
    "A 0.32, B 0.32",
    "A 0.36, B 0.36",
    "A 0.40, B 0.40",
    "A 0.44, B 0.44",
    "A 0.48, B 0.48",
    "A 0.52, B 0.52",
    "A 0.56, B 0.56",
    "A 0.60, B 0.60",
    "A 0.64, B 0.64",
    "A 0.68, B 0.68",
    "A 0.72, B 0.72",
    // frame 19, x 65: B nearest, C now nearer than A and second; A fades out
    "A 0.68, B 0.76, C 0.00",
    "A 0.64, B 0.80, C 0.04",
    "A 0.60, B 0.84, C 0.08",
    "A 0.56, B 0.88, C 0.12",
    "A 0.52, B 0.92, C 0.16",
    "A 0.48, B 0.96, C 0.20",
    // frame 25: B a little above 1, where it stays
    "A 0.44, B 1.00, C 0.24",
    "A 0.40, B 1.00, C 0.28",
    "A 0.36, B 1.00, C 0.32",
    "A 0.32, B 1.00, C 0.36",
    "A 0.28, B 1.00, C 0.40",
    "A 0.24, B 1.00, C 0.44",
    "A 0.20, B 1.00, C 0.48",
    "A 0.16, B 1.00, C 0.52",
    "A 0.12, B 1.00, C 0.56",
    "A 0.08, B 1.00, C 0.60",
    "A 0.04, B 1.00, C 0.64",
    // frame 36: A down to 0 and gone; past x 90 C is nearest and B second
    "B 1.00, C 0.68",
    "B 1.00, C 0.72",
    "B 1.00, C 0.76",
    "B 1.00, C 0.80",
    "B 1.00, C 0.84",
    "B 1.00, C 0.88",
    "B 1.00, C 0.92",
    "B 1.00, C 0.96",
    // frame 44: C a little above 1 as well
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
    "B 1.00, C 1.00",
};

TEST_F(ShadowPassTest, AHeroWalkingPastThreeLightsFadesTheirShadowsInAndOut) {
  std::vector<std::string> walked;
  for (int frame = 0; frame < 60; ++frame) {
    walked.push_back(Step(WalkX(frame)));
  }
  EXPECT_EQ(walked, kWalk);
}

// Three shadow-casting lights A, B and C at the given distances from the hero, in list
// order: the nearest two get entries, however the list orders them.
struct LightOrder {
  const char* name;
  float distance[3];
  const char* entries;
};
void PrintTo(const LightOrder& order, std::ostream* out) {
  *out << order.name;
}

class ShadowLightOrderTest : public ShadowPassTest, public ::testing::WithParamInterface<LightOrder> {};

TEST_P(ShadowLightOrderTest, TheTwoNearestCastShadows) {
  renderer.Deferred().DeleteLights();
  AddLight(CLightRecord::kAmbient, 0, false);
  for (const float distance : GetParam().distance) {
    AddLight(CLightRecord::kPoint, distance, true);
  }
  EXPECT_EQ(Step(0), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(ShadowPass, ShadowLightOrderTest,
                         ::testing::Values(LightOrder{"NearestFirst", {10, 20, 30}, "A 0.00, B 0.00"},
                                           LightOrder{"NearestLast", {30, 20, 10}, "C 0.00, B 0.00"},
                                           LightOrder{"NearestBetween", {20, 10, 30}, "B 0.00, A 0.00"},
                                           LightOrder{"SecondLast", {10, 30, 20}, "A 0.00, C 0.00"},
                                           LightOrder{"FarthestFirst", {30, 10, 20}, "B 0.00, C 0.00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShadowPassTest, AnEntryFollowsItsLightWithTheWorldAxesForItsViews) {
  Step(0);
  const auto& shadows = renderer.Deferred().ShadowLights();
  ASSERT_EQ(shadows.size(), 2u);
  const ShadowLight& a = *shadows[0];
  EXPECT_EQ(a.lightIndex, 1);
  EXPECT_TRUE(a.active);
  EXPECT_EQ(Rows(a.frontView), Rows(Translation(0, -10, 0)));
  EXPECT_EQ(Rows(a.backView), Rows(a.frontView));
  EXPECT_EQ(Rows(shadows[1]->frontView), Rows(Translation(-60, -10, 0)));
}

TEST_F(ShadowPassTest, WithoutShadowCastingLightsEveryEntryFadesOut) {
  for (int frame = 0; frame < 10; ++frame) {
    Step(0);
  }
  renderer.Deferred().DeleteLights();
  EXPECT_TRUE(renderer.Deferred().ShadowLights().empty()) << "their lights are gone";
  AddLight(CLightRecord::kPoint, 0, false);
  EXPECT_EQ(Step(0), "");
}

TEST_F(ShadowPassTest, AStateOverThePlayStateLeavesTheListAsItIsAndStillDrawsIt) {
  for (int frame = 0; frame < 5; ++frame) {
    Step(0);
  }
  const std::string before = Entries();
  EXPECT_EQ(before, "A 0.16, B 0.16");
  world.top = FakeGameWorld::Top::Tutorial;
  world.tutorialHero = FakeGameWorld::Hero{Translation(120, 10, 0), std::nullopt};
  const auto draws = ShadowDraws();
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(std::count(draws.begin(), draws.end(), "shadow projectShadows.fx Basic zero/srccolor"), 2);
  world.top = FakeGameWorld::Top::Other;
  Frame();
  EXPECT_EQ(Entries(), before);
  world.top = FakeGameWorld::Top::PlayState;
  world.playHero.reset();
  Frame();
  EXPECT_EQ(Entries(), before) << "a play state without its hero";
}

TEST_F(ShadowPassTest, ALevelLoadedMidWalkDropsTheOldEntriesAndStartsAfresh) {
  for (int frame = 0; frame < 30; ++frame) {
    Step(WalkX(frame));
  }
  EXPECT_EQ(Entries(), "A 0.28, B 1.00, C 0.40"); // frame 29 of the walk
  // The new level has one shadow-casting light, first in its list: the old entries'
  // indices name no light of it, or another one.
  renderer.Deferred().DeleteLights();
  EXPECT_TRUE(renderer.Deferred().ShadowLights().empty());
  AddLight(CLightRecord::kPoint, 500, true);
  AddLight(CLightRecord::kAmbient, 0, false);
  for (int frame = 30; frame < 33; ++frame) {
    Step(WalkX(frame));
  }
  const auto& shadows = renderer.Deferred().ShadowLights();
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(shadows[0]->lightIndex, 0);
  EXPECT_FLOAT_EQ(shadows[0]->fade, 0.08f);
  EXPECT_EQ(shadows[0]->position.x, 500.0f);
  // The walk goes on over the new level, drawn as well.
  world.PlaceHero(WalkX(33), 10, 0);
  EXPECT_EQ(ShadowDraws().back(), "shadow projectShadows.fx Basic zero/srccolor");
}

TEST_F(ShadowPassTest, AtQualityZeroNothingIsDrawnWhileTheListStillUpdates) {
  ResetToShadowQuality(0);
  AddStatic(1, StaticMesh(kBox)).castsShadow = true;
  world.PlaceHero(0, 10, 0);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_TRUE(ShadowDraws().empty()) << "frame " << frame;
  }
  EXPECT_EQ(Entries(), "A 0.08, B 0.08");
  // The shadow buffer is still cleared to white and darkens nothing.
  bool clearedWhite = false;
  for (const auto& clear : device->Clears()) {
    clearedWhite = clearedWhite ||
                   (clear.targetIds[0] == IdOf(renderer.Targets().Surface(RenderTargetId::ShadowBuffer)) &&
                    clear.color == 0xFFFFFFFF);
  }
  EXPECT_TRUE(clearedWhite);
}

TEST_F(ShadowPassTest, AShadowBufferWithoutItsDepthIsStillClearedWhiteAndShadowed) {
  renderer.ReleaseDeviceResources();
  // The targets are made in the order of their ids: only the shadow buffer's depth fails.
  device->FailNext(plat::gfx::GfxCall::CreateTexture, plat::gfx::GfxResult::OutOfVideoMemory, 1,
                   static_cast<std::uint32_t>(RenderTargetId::ShadowDepth));
  renderer.RestoreDeviceResources(device->Params());
  ASSERT_EQ(renderer.Targets().Surface(RenderTargetId::ShadowDepth), nullptr);
  ASSERT_NE(renderer.Targets().Surface(RenderTargetId::ShadowBuffer), nullptr);
  AddStatic(1, StaticMesh(kBox)).castsShadow = true;
  world.PlaceHero(0, 10, 0);
  const auto draws = ShadowDraws();
  EXPECT_EQ(std::count(draws.begin(), draws.end(), "shadow projectShadows.fx Basic zero/srccolor"), 2)
      << "both lights' projections, without depth";
  const std::uint32_t buffer = IdOf(renderer.Targets().Surface(RenderTargetId::ShadowBuffer));
  std::vector<std::uint32_t> clears;
  for (const auto& clear : device->Clears()) {
    if (clear.targetIds[0] == buffer) {
      clears.push_back(clear.color);
    }
  }
  EXPECT_EQ(clears, std::vector<std::uint32_t>{0xFFFFFFFF}) << "white, before the shadows";
}

TEST_F(ShadowPassTest, AQualityRaisedFromZeroDrawsOnceTheMapsAreMadeAtTheNextReset) {
  ResetToShadowQuality(0);
  world.PlaceHero(0, 10, 0);
  renderer.SetGraphicsOptions(3, 1, CRenderer::kFilterNone);
  EXPECT_TRUE(ShadowDraws().empty()) << "no maps yet";
  ResetToShadowQuality(3);
  EXPECT_EQ(ShadowDraws().size(), 2u) << "the two projections";
}

// The caster passes and the projection of one shadow light: light A, the hero beside it.
TEST_F(ShadowPassTest, CastersGoIntoTheirHemispheresMapsThenTheShadowIsProjected) {
  renderer.Deferred().DeleteLights();
  AddLight(CLightRecord::kPoint, 0, true);
  world.PlaceHero(0, 10, 0);
  const std::int32_t box = StaticMesh(kBox);
  CRenderInstance& front = AddStatic(1, box);
  front.world = Translation(5, 0, 7);
  front.castsShadow = true;
  CRenderInstance& back = AddStatic(2, box);
  back.world = Translation(-5, 0, -7);
  back.castsShadow = true;
  CRenderInstance& level = AddStatic(3, box); // at the light's own depth: both maps
  level.world = Translation(0, 0, 0);
  level.castsShadow = true;
  AddStatic(4, box).castsShadow = false;
  CRenderInstance& hidden = AddStatic(5, box);
  hidden.castsShadow = true;
  hidden.visible = false;
  CAnimatedRenderInstance& walker = AddSkinned(6, SkinnedMesh());
  walker.world = Translation(3, 0, -40);
  walker.castsShadow = true;
  AddSkinned(7, SkinnedMesh()).castsShadow = false;

  Frame(); // the entry is made at fade 0
  device->ClearRecords();
  renderer.DrawFrame(Source());
  std::vector<plat::gfx::DrawRecord> draws;
  for (const auto& draw : device->Draws()) {
    if (FileName(draw.effect.effect).find("Shadows") != std::string::npos &&
        FileName(draw.effect.effect) != "blurShadows.fx") {
      draws.push_back(draw);
    }
  }
  std::vector<std::string> described;
  for (const auto& draw : draws) {
    const auto dir = draw.effect.values.find("gDir");
    described.push_back(Describe(draw) + (dir != draw.effect.values.end()
                                              ? " dir " + std::to_string(static_cast<int>(dir->second[0]))
                                              : ""));
  }
  EXPECT_EQ(described, (std::vector<std::string>{
                           "map0 renderShadows.fx Basic zero/srccolor dir 1",
                           "map0 renderShadows.fx Basic zero/srccolor dir 1",
                           "map1 renderShadows.fx Basic zero/srccolor dir -1",
                           "map1 renderShadows.fx Basic zero/srccolor dir -1",
                           "map0 renderShadowsAnimations.fx SmoothSkinnedAnimation zero/srccolor dir 1",
                           "map1 renderShadowsAnimations.fx SmoothSkinnedAnimation zero/srccolor dir -1",
                           "shadow projectShadows.fx Basic zero/srccolor",
                       }));
  ASSERT_EQ(draws.size(), 7u);
  // Front map: the caster in front, then the one level with the light; back map: the
  // one behind, then the level one again.
  EXPECT_EQ(draws[0].effect.values.at("gLightWorldView"), Rows(Translation(5, -10, 7)));
  EXPECT_EQ(draws[1].effect.values.at("gLightWorldView"), Rows(Translation(0, -10, 0)));
  EXPECT_EQ(draws[2].effect.values.at("gLightWorldView"), Rows(Translation(-5, -10, -7)));
  EXPECT_EQ(draws[3].effect.values.at("gLightWorldView"), Rows(Translation(0, -10, 0)));
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& v = draws[i].effect.values;
    EXPECT_EQ(v.at("gFarClip"), Floats{2000});
    EXPECT_EQ(v.at("gNearClip"), Floats{1});
    // Distances go into red only, as drawn, not blended with what the map held.
    EXPECT_EQ(draws[i].State(RenderState::ColorWriteEnable), plat::gfx::kColorWriteRed);
    EXPECT_EQ(draws[i].State(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(draws[i].State(RenderState::CullMode), plat::gfx::RenderValue(plat::gfx::Cull::None));
  }
  // A skinned caster is turned about y as it is drawn, and its shadow with it.
  CMatrix turn;
  plat::gfx::MatrixRotationY(&turn, std::numbers::pi_v<float>);
  const CMatrix turned = turn.Times(walker.world);
  const auto& skinned = draws[4].effect.values;
  EXPECT_EQ(skinned.at("gWorld"), Rows(turned));
  EXPECT_EQ(skinned.at("gLightWorldView"), Rows(turned.Times(Translation(0, -10, 0))));
  EXPECT_EQ(skinned.at("gView"), Rows(camera.view));
  EXPECT_EQ(skinned.count("gProjection"), 0u);
  EXPECT_EQ(skinned.count("worldTime"), 0u);
  EXPECT_EQ(skinned.count("gCameraPosition"), 0u);
  EXPECT_EQ(skinned.at("worldMatrixArray").size(), 720u);

  // The projection: the light's fade as its intensity, the camera, the maps.
  const plat::gfx::DrawRecord& projection = draws[6];
  const auto& p = projection.effect.values;
  EXPECT_EQ(p.at("intensity"), Floats{0.04f});
  EXPECT_EQ(p.at("gLightView"), Rows(Translation(0, -10, 0)));
  const CMatrix viewProjection = camera.view.Times(camera.projection);
  EXPECT_EQ(p.at("gViewProj"), Rows(viewProjection));
  EXPECT_EQ(p.at("gInvViewProj"), Rows(viewProjection.InverseOrIdentity()));
  EXPECT_EQ(p.at("gCameraPosition"), (Floats{0, 10, -100}));
  EXPECT_EQ(p.at("gLightPosition"), (Floats{0, 10, 0}));
  EXPECT_EQ(p.at("gFarClip"), Floats{2000});
  EXPECT_EQ(p.at("gNearClip"), Floats{1});
  EXPECT_EQ(p.at("screenWidth"), Floats{1024});
  EXPECT_EQ(p.at("screenHeight"), Floats{768});
  const CRenderTargets& targets = renderer.Targets();
  EXPECT_EQ(projection.effect.textures.at("gDepthMap").surfaceId,
            IdOf(targets.Texture(RenderTargetId::DepthTarget)));
  EXPECT_EQ(projection.effect.textures.at("gFrontShadowMap").surfaceId,
            IdOf(targets.Texture(RenderTargetId::ShadowMap0)));
  EXPECT_EQ(projection.effect.textures.at("gBackShadowMap").surfaceId,
            IdOf(targets.Texture(RenderTargetId::ShadowMap1)));
  EXPECT_EQ(projection.State(RenderState::ColorWriteEnable), plat::gfx::kColorWriteAll);
  EXPECT_EQ(projection.State(RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(projection.stride, 28u);
  EXPECT_EQ(projection.depthStencilId, IdOf(targets.Surface(RenderTargetId::ShadowDepth)));

  // Both maps were cleared to white, the far end, with their own depth.
  std::vector<std::uint32_t> cleared;
  for (const auto& clear : device->Clears()) {
    if (clear.targetIds[0] == IdOf(targets.Surface(RenderTargetId::ShadowMap0)) ||
        clear.targetIds[0] == IdOf(targets.Surface(RenderTargetId::ShadowMap1))) {
      EXPECT_EQ(clear.color, 0xFFFFFFFFu);
      EXPECT_EQ(clear.z, 1.0f);
      EXPECT_NE(clear.flags & plat::gfx::kClearZBuffer, 0u);
      cleared.push_back(clear.targetIds[0]);
    }
  }
  EXPECT_EQ(cleared, (std::vector<std::uint32_t>{IdOf(targets.Surface(RenderTargetId::ShadowMap0)),
                                                 IdOf(targets.Surface(RenderTargetId::ShadowMap1))}));
}

// Every pass that draws a skinned item (the G-buffer, the masks, each shadow map it
// falls in, the lit translucent pass) hands it the palette its record holds in that
// frame: frame after frame as the palettes change, and after the records moved between
// frames when the items changed places along the camera's depth.
TEST_F(ShadowPassTest, EverySkinnedDrawCarriesThePaletteOfItsItemInThatFrame) {
  renderer.Deferred().DeleteLights();
  AddLight(CLightRecord::kPoint, 0, true);
  world.PlaceHero(0, 10, 0);
  const std::int32_t mesh = SkinnedMesh();
  CAnimatedRenderInstance& first = AddSkinned(1, mesh);
  CAnimatedRenderInstance& second = AddSkinned(2, mesh);
  CAnimatedRenderInstance& glass = AddSkinned(3, mesh);
  glass.translucent = true;
  first.castsShadow = true;
  second.castsShadow = true;
  CAnimatedRenderInstance* const items[] = {&first, &second, &glass};
  Frame(); // the shadow light's entry is made

  for (int frame = 0; frame < 4; ++frame) {
    // The two opaque ones change places along the camera's depth every other frame.
    const float z = frame < 2 ? 40.0f : -40.0f;
    first.world = Translation(3, 0, z);
    second.world = Translation(-3, 0, -z);
    std::map<float, Floats> expected;
    for (std::size_t i = 0; i < std::size(items); ++i) {
      CAnimatedRenderInstance& item = *items[i];
      for (std::size_t bone = 0; bone < item.palette.size(); ++bone) {
        for (int r = 0; r < 4; ++r) {
          for (int c = 0; c < 4; ++c) {
            item.palette[bone].m[r][c] = static_cast<float>(frame * 100000 + static_cast<int>(i) * 10000 +
                                                            static_cast<int>(bone) * 16 + r * 4 + c);
          }
        }
      }
      Floats& rows = expected[item.keyColor];
      for (const CMatrix& matrix : item.palette) {
        for (int r = 0; r < 4; ++r) {
          rows.insert(rows.end(), matrix.m[r], matrix.m[r] + 3);
        }
      }
    }
    std::map<float, int> drawn;
    for (const plat::gfx::DrawRecord& draw : Frame()) {
      const auto& values = draw.effect.values;
      const auto palette = values.find("worldMatrixArray");
      if (palette == values.end() || draw.effect.technique != "SmoothSkinnedAnimation") {
        continue;
      }
      ASSERT_EQ(values.at("gColor").size(), 1u);
      const float key = values.at("gColor")[0];
      ASSERT_EQ(expected.count(key), 1u) << Describe(draw);
      EXPECT_EQ(palette->second, expected[key]) << "frame " << frame << ": " << Describe(draw);
      ++drawn[key];
    }
    // Each opaque one into the G-buffer and a shadow map, the translucent one lit.
    EXPECT_GE(drawn[first.keyColor], 2) << "frame " << frame;
    EXPECT_GE(drawn[second.keyColor], 2) << "frame " << frame;
    EXPECT_GE(drawn[glass.keyColor], 1) << "frame " << frame;
  }
}

TEST(BuildLightView, LooksFromTheEyeAlongTheForwardAxis) {
  // The world's axes: a translation by minus the eye.
  const CMatrix worldAxes = CDeferredRenderer::BuildLightView(CVector3(0, 0, 1), CVector3(7, 7, 7),
                                                              CVector3(1, 0, 0), CVector3(3, 4, 5));
  EXPECT_EQ(Rows(worldAxes), Rows(Translation(-3, -4, -5)));
  // Along +x with the hint +y: the eye goes to the origin, a point ahead onto +z.
  const CMatrix alongX =
      CDeferredRenderer::BuildLightView(CVector3(2, 0, 0), CVector3(), CVector3(0, 1, 0), CVector3(1, 2, 3));
  const auto place = [&](float x, float y, float z) {
    plat::gfx::Vec4 p{x * alongX.m[0][0] + y * alongX.m[1][0] + z * alongX.m[2][0] + alongX.m[3][0],
                      x * alongX.m[0][1] + y * alongX.m[1][1] + z * alongX.m[2][1] + alongX.m[3][1],
                      x * alongX.m[0][2] + y * alongX.m[1][2] + z * alongX.m[2][2] + alongX.m[3][2], 1};
    return Floats{p.x, p.y, p.z};
  };
  EXPECT_EQ(place(1, 2, 3), (Floats{0, 0, 0}));
  EXPECT_EQ(place(5, 2, 3), (Floats{0, 0, 4}));
  // z x hint = x x y = z: the side axis; y x z gives the up axis.
  EXPECT_EQ(place(1, 2, 4), (Floats{0, 1, 0}));
  EXPECT_EQ(place(1, 3, 3), (Floats{1, 0, 0}));
}

} // namespace
} // namespace quill::test
