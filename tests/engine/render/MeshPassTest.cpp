#include "support/engine/MatrixTestSupport.h"
#include "support/engine/OutsideStaticMeshes.h"
#include "support/engine/RendererFixture.h"

#include "engine/render/CFrameLists.h"
#include "engine/render/CGPUMesh.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {
namespace {

class MeshPassTest : public RendererTest {
protected:
  MeshPassTest() {
    // A camera 10 units back and a plain scaling for a projection, so that every
    // product can be written down by hand.
    camera.view = Translation(0, 0, 10);
    camera.projection.SetIdentity();
    camera.projection.m[0][0] = 2;
    camera.projection.m[1][1] = 3;
    camera.projection.m[2][2] = 4;
    camera.eye = CVector3(0, 0, -10);
    renderer.SetBrightness(0.8f);
    clock_.SetCounter(3'500'000'000); // 3.5 s
  }

  const plat::gfx::DrawRecord& Only(const std::vector<plat::gfx::DrawRecord>& draws,
                                    const std::string& effect) {
    const plat::gfx::DrawRecord* found = nullptr;
    for (const auto& draw : draws) {
      if (FileName(draw.effect.effect) == effect) {
        EXPECT_EQ(found, nullptr) << "more than one draw with " << effect;
        found = &draw;
      }
    }
    EXPECT_NE(found, nullptr) << "no draw with " << effect;
    static const plat::gfx::DrawRecord none;
    return found != nullptr ? *found : none;
  }
};

TEST_F(MeshPassTest, AStaticDrawCommitsItsMatricesColoursAndTexture) {
  CRenderInstance& box = AddStatic(1, StaticMesh(kCrate));
  box.world = Translation(1, 2, 3);
  box.ambient = {0.1f, 0.2f, 0.3f, 0.4f};
  box.diffuse = {0.5f, 0.6f, 0.7f, 0.8f};
  box.keyColor = 0.125f;
  box.culling = true;
  renderer.SetGraphicsOptions(2, 1, CRenderer::kFilterDepth);
  const auto draws = Frame();
  const plat::gfx::DrawRecord& draw = Only(draws, "renderDepth.fx");
  const auto& v = draw.effect.values;

  // world * view * projection: the scaling of the projection, the translation (1, 2, 13)
  // scaled.
  ExpectNear(v.at("gWVP"), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 52, 1}, "gWVP");
  ExpectNear(v.at("gWorld"), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, "gWorld");
  ExpectNear(v.at("gView"), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}, "gView");
  ExpectNear(v.at("gProjection"), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}, "gProjection");
  ExpectNear(v.at("matViewProjection"), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 40, 1},
             "matViewProjection");
  EXPECT_EQ(v.at("gColor"), Floats{0.125f});
  EXPECT_EQ(v.at("gamma"), Floats{0.8f});
  EXPECT_EQ(v.at("worldTime"), Floats{3.5f});
  EXPECT_EQ(v.at("gAmbientLight"), (Floats{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(v.at("gAmbientMtrl"), (Floats{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(v.at("gDiffuseLight"), (Floats{0.5f, 0.6f, 0.7f, 0.8f}));
  EXPECT_EQ(v.at("gDiffuseMtrl"), (Floats{0.5f, 0.6f, 0.7f, 0.8f}));
  EXPECT_EQ(v.at("gLightPosition"), (Floats{2, 35, -5}));
  // The view's translation row, as the effects take it.
  EXPECT_EQ(v.at("gCameraPosition"), (Floats{0, 0, 10}));
  const auto* mesh = static_cast<const CGPUMesh*>(video.GetResource(box.meshIndex));
  EXPECT_EQ(draw.effect.textures.at("rur1").surfaceId,
            IdOf(static_cast<plat::gfx::GfxTexture*>(video.GetResourceObject(mesh->textureIndex))));
  EXPECT_EQ(draw.stride, CMeshRenderer::kStaticStride);
  EXPECT_EQ(draw.primitiveCount, 1u);
  EXPECT_EQ(draw.State(plat::gfx::RenderState::CullMode), plat::gfx::RenderValue(plat::gfx::Cull::Clockwise));
}

// An effect keeps a texture between draws: a mesh without one that followed a textured
// mesh would wear the other's texture. Each sets its own, none for none.
TEST_F(MeshPassTest, AMeshWithoutATextureSetsNoneAfterATexturedOne) {
  AddStatic(1, StaticMesh(kCrate));
  AddStatic(2, StaticMesh(kBox));
  renderer.SetGraphicsOptions(2, 1, CRenderer::kFilterNormals);
  const auto draws = Frame();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].effect.textures.count("rur1"), 1u) << "the crate's own";
  EXPECT_EQ(draws[1].effect.textures.count("rur1"), 0u) << "the box has none";
}

TEST_F(MeshPassTest, ASkinnedDrawIsTurnedAboutYAndCommitsItsPalette) {
  CAnimatedRenderInstance& walker = AddSkinned(1, SkinnedMesh());
  walker.world = Translation(1, 2, 3);
  for (std::size_t bone = 0; bone < walker.palette.size(); ++bone) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        walker.palette[bone].m[r][c] = static_cast<float>(bone * 100 + r * 10 + c);
      }
    }
  }
  renderer.SetGraphicsOptions(2, 1, CRenderer::kFilterDepth);
  const auto draws = Frame();
  const plat::gfx::DrawRecord& draw = Only(draws, "renderDepthAnimations.fx");
  EXPECT_EQ(draw.effect.technique, "SmoothSkinnedAnimation");
  const auto& v = draw.effect.values;

  // Turned by pi about Y: x and z flip, then the translation (1, 2, 3).
  ExpectNear(v.at("gWorld"), {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 1, 2, 3, 1}, "gWorld");
  ExpectNear(v.at("gWVP"), {-2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -4, 0, 2, 6, 52, 1}, "gWVP");
  // The inverse undoes the translation and the turn: x' = 1 - x, y' = y - 2, z' = 3 - z.
  ExpectNear(v.at("gInverseWorldTranspose"), {-1, 0, 0, 1, 0, 1, 0, -2, 0, 0, -1, 3, 0, 0, 0, 1},
             "gInverseWorldTranspose");
  ExpectNear(v.at("mView"), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}, "mView");
  EXPECT_EQ(v.at("worldTime"), Floats{3.5f});
  const Floats& palette = v.at("worldMatrixArray");
  ASSERT_EQ(palette.size(), 720u);
  for (std::size_t bone = 0; bone < 60; ++bone) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(palette[bone * 12 + r * 3 + c], static_cast<float>(bone * 100 + r * 10 + c))
            << "bone " << bone << " row " << r << " column " << c;
      }
    }
  }
  EXPECT_EQ(draw.stride, CMeshRenderer::kSkinnedStride);
}

// The passes of a frame share what they work out from a skinned item's world; an item
// that moved, or another that took its place in the list, draws from its own world in
// the next frame, in every pass.
struct MovedSkinnedCase {
  const char* name;
  // Each walker's (x, z) in the first frame and in the second.
  std::vector<std::pair<float, float>> first;
  std::vector<std::pair<float, float>> second;
};

class MeshPassMovedSkinnedTest : public MeshPassTest,
                                 public ::testing::WithParamInterface<MovedSkinnedCase> {};

TEST_P(MeshPassMovedSkinnedTest, EachPassDrawsTheWorldOfItsFrame) {
  const MovedSkinnedCase& c = GetParam();
  const std::int32_t mesh = SkinnedMesh();
  std::vector<CAnimatedRenderInstance*> walkers;
  for (std::size_t i = 0; i < c.first.size(); ++i) {
    walkers.push_back(&AddSkinned(static_cast<std::uint32_t>(i + 1), mesh));
  }
  camera.view.SetIdentity();
  for (const auto* places : {&c.first, &c.second}) {
    for (std::size_t i = 0; i < walkers.size(); ++i) {
      walkers[i]->world = Translation((*places)[i].first, 2, (*places)[i].second);
    }
    std::size_t checked = 0;
    for (const auto& draw : Frame()) {
      const auto& v = draw.effect.values;
      if (draw.effect.technique != "SmoothSkinnedAnimation" || v.count("gColor") == 0) {
        continue;
      }
      const auto walker = static_cast<std::size_t>(std::lround(v.at("gColor").front() * 100.0f)) - 1;
      ASSERT_LT(walker, walkers.size());
      const float x = (*places)[walker].first;
      const float z = (*places)[walker].second;
      const std::string what = FileName(draw.effect.effect) + " walker " + std::to_string(walker + 1);
      ExpectNear(v.at("gWorld"), {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, x, 2, z, 1},
                 (what + " gWorld").c_str());
      ExpectNear(v.at("gInverseWorldTranspose"), {-1, 0, 0, x, 0, 1, 0, -2, 0, 0, -1, z, 0, 0, 0, 1},
                 (what + " gInverseWorldTranspose").c_str());
      ++checked;
    }
    EXPECT_GE(checked, walkers.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, MeshPassMovedSkinnedTest,
                         ::testing::Values(MovedSkinnedCase{"MovedInPlace", {{1, 3}}, {{4, 6}}},
                                           MovedSkinnedCase{
                                               "SwappedInTheList", {{1, 1}, {5, 2}}, {{1, 2}, {5, 1}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshPassTest, AZeroWorldGivesTheIdentityAsItsInverse) {
  // A fresh instance's world is zero with [3][3] = 1: it has no inverse.
  AddSkinned(1, SkinnedMesh()).world = CMatrix();
  CRenderInstance& glass = AddStatic(2, StaticMesh(kCrate));
  glass.world = CMatrix();
  glass.translucent = true;
  const auto draws = Frame();
  const Floats identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(Only(draws, "FillGBufferAnimated.fx").effect.values.at("gInverseWorldTranspose"), identity);
  EXPECT_EQ(Only(draws, "StaticObjectDiffuseTextured.fx").effect.values.at("gInverseWorldTranspose"),
            identity);
}

TEST_F(MeshPassTest, TheDebugSphereDrawsItsGeneratedMesh) {
  TestOwner owner;
  video.CreateDebugSphere(owner, 2.0f);
  AddStatic(1, owner.instance->meshIndex);
  const auto draws = Frame();
  const plat::gfx::DrawRecord& draw = Only(draws, "FillGBuffer.fx");
  // The generated mesh binds its own layout: positions and normals only.
  EXPECT_EQ(draw.stride, plat::gfx::GfxMesh::kStride);
  EXPECT_EQ(draw.primitiveCount, 2u * 4u * 3u);
}

TEST_F(MeshPassTest, AnimatedKeysOrderTheSkinnedDrawsAndTheStaticOpaqueListKeepsMapOrder) {
  const std::int32_t walker = SkinnedMesh();
  const std::int32_t box = StaticMesh(kBox);
  const float depths[] = {3, 1, 2};
  for (std::uint32_t i = 0; i < 3; ++i) {
    AddSkinned(i + 1, walker).world = Translation(0, 0, depths[i]);
    AddStatic(i + 1, box).world = Translation(0, 0, depths[i]);
  }
  // One whose world went bad: its key is NaN and it sorts last, where it has no place
  // to be drawn.
  AddSkinned(9, walker).world = Translation(0, 0, std::nanf(""));
  camera.view.SetIdentity();
  renderer.SetGraphicsOptions(2, 1, CRenderer::kFilterDepth);
  Frame(); // the keys come from the matrices the frame before copied
  const auto draws = Frame();
  Floats skinned;
  Floats statics;
  for (const auto& draw : draws) {
    const float key = draw.effect.values.at("gColor").front();
    (FileName(draw.effect.effect) == "renderDepthAnimations.fx" ? skinned : statics).push_back(key);
  }
  EXPECT_EQ(skinned, (Floats{0.02f, 0.03f, 0.01f})) << "keys 1, 2, 3";
  EXPECT_EQ(statics, (Floats{0.01f, 0.02f, 0.03f})) << "in ID order";
  EXPECT_EQ(video.FrameLists().animatedOpaque.front().sortKey, 1.0f);
  EXPECT_EQ(video.FrameLists().animatedOpaque.back().keyColor, 0.09f);
  EXPECT_TRUE(std::isnan(video.FrameLists().animatedOpaque.back().sortKey));
}

// The G-buffer pass and each mask pass sort the skinned list again, and a sort may
// reorder items whose keys tie: each pass draws them in the order that sorting the list
// at once, pass after pass, gives, each with its own item's world. Forty items share one
// depth (more than a sort orders by insertion alone) and four stand nearer.
// The values every draw of a pass sets alike are set once a pass and held by its effect:
// each static and skinned draw of every pass still carries the camera and brightness of
// its own frame, and its own item's values, when they change between frames and the same
// effects draw again.
TEST_F(MeshPassTest, EveryDrawCarriesTheCameraAndBrightnessOfItsOwnFrame) {
  const std::int32_t box = StaticMesh(kBox);
  for (std::uint32_t id = 1; id <= 6; ++id) {
    CRenderInstance& item = AddStatic(id, box);
    item.world = Translation(static_cast<float>(id), 0, 0);
    item.ambient = {0.1f * static_cast<float>(id), 0, 0, 1};
    item.outlineGroup = static_cast<std::int32_t>(id % 4);
  }
  const std::int32_t walker = SkinnedMesh();
  for (std::uint32_t id = 11; id <= 13; ++id) {
    CAnimatedRenderInstance& item = AddSkinned(id, walker);
    item.world = Translation(static_cast<float>(id), 0, 0);
    item.ambient = {0.1f * static_cast<float>(id), 0, 0, 1};
    item.outlineGroup = static_cast<std::int32_t>(id % 4);
  }
  struct Look {
    float back;
    float brightness;
  };
  for (const Look look : {Look{10, 0.8f}, Look{20, 0.5f}, Look{30, 0.25f}}) {
    SCOPED_TRACE(look.back);
    camera.view = Translation(0, 0, look.back);
    renderer.SetBrightness(look.brightness);
    Frame(); // the frame copies the camera after it takes its keys: the next one draws with it
    const auto draws = Frame();
    int checked = 0;
    for (const auto& draw : draws) {
      const auto& v = draw.effect.values;
      const std::string effect = FileName(draw.effect.effect);
      const bool skinned = effect == "FillGBufferAnimated.fx" || effect == "renderStencilAnimations.fx";
      if (!skinned && effect != "FillGBuffer.fx" && effect != "renderStencil.fx") {
        continue;
      }
      ++checked;
      ExpectNear(v.at("gView"), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, look.back, 1}, "gView");
      if (skinned) {
        ExpectNear(v.at("mView"), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, look.back, 1}, "mView");
      } else {
        ExpectNear(v.at("matViewProjection"), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 4 * look.back, 1},
                   "matViewProjection");
      }
      ExpectNear(v.at("gProjection"), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}, "gProjection");
      EXPECT_EQ(v.at("gCameraPosition"), (Floats{0, 0, look.back}));
      EXPECT_EQ(v.at("gamma"), Floats{look.brightness});
      EXPECT_EQ(v.at("gLightPosition"), (Floats{2, 35, -5}));
      const float id = v.at("gWorld")[12];
      EXPECT_FLOAT_EQ(v.at("gColor").front(), id / 100.0f);
      EXPECT_FLOAT_EQ(v.at("gAmbientLight").front(), 0.1f * id);
    }
    EXPECT_EQ(checked, 9 + 7) << "the G-buffer's nine, and the masks' seven in groups 1 to 3";
  }
}

TEST_F(MeshPassTest, EachPassDrawsTiedSkinnedItemsInTheOrderItsOwnSortGives) {
  const std::int32_t walker = SkinnedMesh();
  CFrameLists expected;
  for (std::uint32_t id = 1; id <= 44; ++id) {
    CAnimatedRenderInstance& item = AddSkinned(id, walker);
    item.world = Translation(static_cast<float>(id), 0, id > 40 ? 1.0f : 2.0f);
    item.outlineGroup = static_cast<std::int32_t>(id % 4);
    expected.animatedOpaque.push_back(item);
  }
  expected.ComputeDepthKeys(camera.view, camera.projection);
  Frame(); // the keys come from the matrices the frame before copied
  const auto draws = Frame();
  std::vector<std::pair<std::string, Floats>> passes; // the skinned draws' key colours, pass by pass
  for (const auto& draw : draws) {
    const std::string effect = FileName(draw.effect.effect);
    if (effect != "FillGBufferAnimated.fx" && effect != "renderStencilAnimations.fx") {
      continue;
    }
    const std::string pass = effect + " " + std::to_string(draw.targetIds[0]);
    if (passes.empty() || passes.back().first != pass) {
      passes.push_back({pass, {}});
    }
    const float key = draw.effect.values.at("gColor").front();
    passes.back().second.push_back(key);
    EXPECT_FLOAT_EQ(draw.effect.values.at("gWorld")[12], key * 100.0f) << "the world of another item";
  }
  ASSERT_EQ(passes.size(), 4u) << "the G-buffer and three masks";
  const std::int32_t groups[] = {0, 2, 1, 3};
  for (std::size_t pass = 0; pass < passes.size(); ++pass) {
    expected.SortAnimatedOpaque();
    Floats keys;
    for (const CAnimatedRenderInstance& item : expected.animatedOpaque) {
      if (groups[pass] == 0 || item.outlineGroup == groups[pass]) {
        keys.push_back(item.keyColor);
      }
    }
    EXPECT_EQ(passes[pass].second, keys) << passes[pass].first;
  }
}

TEST_F(MeshPassTest, AGroupDrawsOnlyItsOutlinedObjects) {
  const std::int32_t box = StaticMesh(kBox);
  for (std::uint32_t group = 0; group <= 3; ++group) {
    AddStatic(group + 1, box).outlineGroup = static_cast<std::int32_t>(group);
  }
  Frame();
  const auto drawn = [&](std::int32_t group) {
    device->ClearRecords();
    device->BeginScene();
    renderer.Mesh().SetPassEffects(video.LoadShader("../resources/shaders/renderStencil.fx"), -1);
    renderer.Mesh().DrawStatic(true, group);
    device->EndScene();
    Floats keys;
    for (const auto& draw : device->Draws()) {
      keys.push_back(draw.effect.values.at("gColor").front());
    }
    return keys;
  };
  EXPECT_EQ(drawn(2), Floats{0.03f});
  EXPECT_EQ(drawn(0), (Floats{0.01f, 0.02f, 0.03f, 0.04f}));
}

// Items the passes cannot draw are passed over; the frame goes on.
struct SkipCase {
  const char* name;
  // The mesh index of the item, from the indices of a static mesh, a skinned mesh and a
  // texture the fixture loaded.
  std::int32_t (*mesh)(std::int32_t staticMesh, std::int32_t skinnedMesh, std::int32_t texture,
                       std::int32_t tableSize);
  bool skinned;
};
void PrintTo(const SkipCase& c, std::ostream* os) {
  *os << c.name;
}

class MeshSkipTest : public MeshPassTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(MeshSkipTest, IsNotDrawn) {
  const std::int32_t staticMesh = StaticMesh(kBox);
  const std::int32_t skinnedMesh = SkinnedMesh();
  const std::int32_t texture = video.LoadTexture("../resources/textures/crate.tga");
  const std::int32_t mesh = GetParam().mesh(staticMesh, skinnedMesh, texture, video.ResourceCount());
  for (const bool translucent : {false, true}) {
    if (GetParam().skinned) {
      AddSkinned(translucent ? 2 : 1, mesh).translucent = translucent;
    } else {
      AddStatic(translucent ? 2 : 1, mesh).translucent = translucent;
    }
  }
  for (const std::uint8_t filter : {0, 5}) {
    renderer.SetGraphicsOptions(2, 1, filter);
    for (const auto& draw : Frame()) {
      EXPECT_EQ(draw.effect.effect.find("Stencil"), std::string::npos) << Describe(draw);
      EXPECT_EQ(draw.effect.values.count("gColor"), 0u) << Describe(draw);
    }
  }
  EXPECT_EQ(device->PresentCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Items, MeshSkipTest,
    ::testing::Values(
        SkipCase{"no_mesh", [](auto, auto, auto, auto) { return -1; }, false},
        SkipCase{"past_the_table", [](auto, auto, auto, std::int32_t size) { return size; }, false},
        SkipCase{"a_texture", [](auto, auto, std::int32_t texture, auto) { return texture; }, false},
        SkipCase{"skinned_mesh_in_static_list",
                 [](auto, std::int32_t skinned, auto, auto) { return skinned; }, false},
        SkipCase{"static_mesh_in_skinned_list", [](std::int32_t mesh, auto, auto, auto) { return mesh; },
                 true},
        SkipCase{"skinned_item_past_the_table", [](auto, auto, auto, std::int32_t size) { return size + 5; },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// A static mesh file from outside: what the reader accepts is drawn with the counts of
// its own buffers and taken by the device; what it refuses is said once and never drawn,
// and the frame goes on with the other meshes.
class OutsideMeshDrawTest : public MeshPassTest, public ::testing::WithParamInterface<OutsideMeshCase> {};

TEST_P(OutsideMeshDrawTest, DrawsWhatWasReadOrNothing) {
  const OutsideMeshCase& c = GetParam();
  dir_.Write("resources/meshes/outside.meb", AsText(c.make()));
  const std::int32_t mesh = StaticMesh("../resources/meshes/outside.meb");
  ASSERT_GE(mesh, 0);
  AddStatic(1, mesh);
  AddStatic(2, StaticMesh(kBox));
  renderer.SetGraphicsOptions(2, 1, CRenderer::kFilterDepth);
  std::vector<plat::gfx::DrawRecord> outside;
  std::size_t boxes = 0;
  for (const auto& draw : Frame()) {
    const auto found = draw.effect.values.find("gColor");
    if (found == draw.effect.values.end()) {
      continue;
    }
    const Floats& key = found->second;
    if (key == Floats{0.01f}) {
      outside.push_back(draw);
    } else if (key == Floats{0.02f}) {
      ++boxes;
    }
  }
  EXPECT_EQ(boxes, 1u);
  const bool drawable = c.accepted && c.vertices > 0 && c.triangles > 0;
  ASSERT_EQ(outside.size(), drawable ? 1u : 0u);
  if (drawable) {
    EXPECT_EQ(outside[0].numVertices, c.vertices);
    EXPECT_EQ(outside[0].primitiveCount, c.triangles);
    EXPECT_EQ(outside[0].stride, CMeshRenderer::kStaticStride);
  }
  const auto* loaded = static_cast<const CGPUMesh*>(video.GetResource(mesh));
  EXPECT_TRUE(loaded->loaded);
  EXPECT_EQ(plat::RecordedMessageBoxes().size(), c.accepted ? 0u : 1u);
  EXPECT_EQ(device->PresentCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, OutsideMeshDrawTest, ::testing::ValuesIn(OutsideStaticMeshes()),
                         [](const auto& info) { return OutsideMeshCaseName(info.param); });

TEST_F(MeshPassTest, OnlyAVisualEffectDrawsItselfWithTheFramesMatrices) {
  RecordingEffect effect;
  TestOwner notAnEffect;
  CRenderInstance& drawn = AddStatic(1, -1);
  drawn.translucent = true;
  drawn.customRender = true;
  drawn.owner = &effect;
  CRenderInstance& passedOver = AddStatic(2, StaticMesh(kCrate));
  passedOver.translucent = true;
  passedOver.customRender = true;
  passedOver.owner = &notAnEffect;
  const auto draws = Frame();
  EXPECT_EQ(effect.renders, 1);
  EXPECT_EQ(Rows(effect.view.m), Rows(camera.view.m));
  EXPECT_EQ(Rows(effect.projection.m), Rows(camera.projection.m));
  // The other owner cannot draw itself, and its item is not drawn as a mesh either.
  for (const auto& draw : draws) {
    EXPECT_NE(FileName(draw.effect.effect), "StaticObjectDiffuseTextured.fx");
  }
}

TEST_F(MeshPassTest, TheLitPassesTakeTheAmbienceOfTheEnabledAmbientLights) {
  CRenderInstance& glass = AddStatic(1, StaticMesh(kCrate));
  glass.translucent = true;
  const auto add = [&](std::int32_t type, float intensity, bool enabled) {
    auto light = std::make_unique<CLightRecord>();
    light->type = type;
    light->intensity = intensity;
    light->enabled = enabled;
    renderer.Deferred().AppendLight(std::move(light));
  };
  const auto ambience = [&] {
    return Only(Frame(), "StaticObjectDiffuseTextured.fx").effect.values.at("gSceneAmbience");
  };
  EXPECT_EQ(ambience(), Floats{0.0f}) << "no lights";
  add(CLightRecord::kAmbient, 2.0f, true);
  add(CLightRecord::kAmbient, 4.0f, false);
  add(CLightRecord::kPoint, 8.0f, true);
  add(CLightRecord::kAmbient, 0.5f, true);
  EXPECT_EQ(ambience(), Floats{2.0f * 0.75f + 0.5f * 0.75f});
}

struct SaturationCase {
  const char* name;
  std::uint8_t filter;
  float saturation;
  float drawn;
};
void PrintTo(const SaturationCase& c, std::ostream* os) {
  *os << c.name;
}

class SaturationTest : public MeshPassTest, public ::testing::WithParamInterface<SaturationCase> {};

TEST_P(SaturationTest, IsDrawnAndKept) {
  CRenderInstance& glass = AddStatic(1, StaticMesh(kCrate));
  glass.translucent = true;
  renderer.SetSaturation(GetParam().saturation);
  renderer.SetGraphicsOptions(2, 1, GetParam().filter);
  EXPECT_EQ(Only(Frame(), "StaticObjectDiffuseTextured.fx").effect.values.at("saturation"),
            Floats{GetParam().drawn});
  EXPECT_EQ(renderer.Saturation(), GetParam().saturation);
}

INSTANTIATE_TEST_SUITE_P(Filters, SaturationTest,
                         ::testing::Values(SaturationCase{"full_without_filter", 0, 1.0f, 1.0f},
                                           SaturationCase{"full_in_black_white", 3, 1.0f, 0.0f},
                                           SaturationCase{"menu_in_black_white", 3, 0.25f, 0.25f},
                                           SaturationCase{"just_above_the_bound", 3, 0.8000001f, 0.0f},
                                           SaturationCase{"at_the_bound", 3, 0.8f, 0.8f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshPassTest, TheFishEyeWidensTheProjectionUntilNoFilterIsChosenAgain) {
  const auto frameWith = [&](std::uint8_t filter) {
    renderer.SetGraphicsOptions(2, 1, filter);
    Frame();
  };
  frameWith(0);
  EXPECT_EQ(camera.projections, 0) << "the normal projection is in force from the start";
  frameWith(4);
  EXPECT_EQ(camera.projections, 1);
  EXPECT_FLOAT_EQ(camera.fieldOfView, std::numbers::pi_v<float> / 2);
  EXPECT_FLOAT_EQ(camera.aspect, 1024.0f / 768.0f);
  EXPECT_EQ(camera.nearPlane, 1.0f);
  EXPECT_EQ(camera.farPlane, 2000.0f);
  EXPECT_FALSE(renderer.NormalProjection());
  frameWith(4);
  frameWith(3);
  EXPECT_EQ(camera.projections, 1) << "other filters leave it";
  EXPECT_FLOAT_EQ(camera.fieldOfView, std::numbers::pi_v<float> / 2);
  frameWith(0);
  EXPECT_EQ(camera.projections, 2);
  EXPECT_FLOAT_EQ(camera.fieldOfView, std::numbers::pi_v<float> / 4);
  EXPECT_TRUE(renderer.NormalProjection());
}

// An object whose world is not a place on the screen (a matrix gone NaN or infinite in
// the motion that moved it, or so far out that the camera's product runs past the
// floats) is left out of every pass that would hand the device its matrices: the
// G-buffer, the outline masks, both shadow maps and the translucent passes. The object
// beside it draws in each of them as ever.
struct UnplaceableWorld {
  const char* name;
  void (*spoil)(CMatrix&);
  // Draws into the shadow maps: the good box's two, and two more when the world is still
  // a place as the light sees it.
  std::size_t casterDraws = 2;
};
void PrintTo(const UnplaceableWorld& world, std::ostream* out) {
  *out << world.name;
}

class UnplaceableWorldTest : public MeshPassTest, public ::testing::WithParamInterface<UnplaceableWorld> {};

TEST_P(UnplaceableWorldTest, IsLeftOutOfEveryPassAndTheOthersDraw) {
  // A shadow-casting light beside the hero, so that the caster passes run.
  AddWhiteLight(renderer, video, CLightRecord::kPoint, 1.0f, CVector3(0, 0, 0)).castsShadows = true;
  world.PlaceHero(0, 0, 1);
  const std::int32_t box = StaticMesh(kBox);
  const std::int32_t walker = SkinnedMesh();
  CRenderInstance& good = AddStatic(1, box);
  good.castsShadow = true;
  good.outlineGroup = 1;
  std::vector<CRenderInstance*> spoilt;
  for (const bool translucent : {false, true}) {
    CRenderInstance& still = AddStatic(translucent ? 3 : 2, box);
    CRenderInstance& moving = AddSkinned(translucent ? 5 : 4, walker);
    for (CRenderInstance* item : {&still, &moving}) {
      item->translucent = translucent;
      item->castsShadow = true;
      item->outlineGroup = 1;
      GetParam().spoil(item->world);
      spoilt.push_back(item);
    }
  }
  Frame(); // the shadow entry is made
  std::size_t goodDraws = 0;
  std::size_t casterDraws = 0;
  for (const auto& draw : Frame()) {
    for (const auto& [name, values] : draw.effect.values) {
      for (const float v : values) {
        ASSERT_TRUE(std::isfinite(v)) << name << " of " << Describe(draw);
      }
    }
    const auto color = draw.effect.values.find("gColor");
    if (color != draw.effect.values.end()) {
      EXPECT_EQ(color->second, Floats{0.01f}) << Describe(draw);
      ++goodDraws;
    }
    casterDraws += FileName(draw.effect.effect) == "renderShadows.fx" ? 1 : 0;
  }
  EXPECT_EQ(goodDraws, 2u) << "the G-buffer and the mask of group 1";
  EXPECT_EQ(casterDraws, GetParam().casterDraws) << "both hemispheres' maps";
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    MeshPass, UnplaceableWorldTest,
    ::testing::Values(UnplaceableWorld{"PlaceNaN", [](CMatrix& w) { w.m[3][0] = kNaN; }},
                      UnplaceableWorld{"PlaceInfinite", [](CMatrix& w) { w.m[3][2] = -kInf; }},
                      UnplaceableWorld{"TurnNaN", [](CMatrix& w) { w.m[0][0] = kNaN; }},
                      UnplaceableWorld{"ScaleInfinite", [](CMatrix& w) { w.m[1][1] = kInf; }},
                      // A float; times the projection's scale of 2 it is not. The light's
                      // view only moves it, so the still one's shadow goes into both maps.
                      UnplaceableWorld{"PlacePastTheFloats", [](CMatrix& w) { w.m[3][0] = 3e38f; }, 4}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
