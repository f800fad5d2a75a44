// The geometry effect: its nodes' windows, offsets, fades, turns and bobbing as the
// script gives them, the hero it follows, the meshes it loads for its mesh nodes, and
// the node counts it refuses.
#include "support/engine/EffectFixture.h"

#include "engine/effects/CGeometryEffect.h"
#include "engine/render/CGPUMesh.h"

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {
namespace {

using Keys = std::vector<std::pair<std::string, std::int64_t>>;

// A looped two-second cycle with one billboard node; `node` overrides the node's keys.
tools::EffectScript OneNode(const Keys& node, std::int64_t billboard = 1) {
  tools::EffectScript script("geometry");
  script.Property("Duration", 2000);
  script.Set("GEOMETRY", "NumNodes", 1);
  script.Set("NODE0", "Billboard", billboard);
  script.Set("NODE0", "Texture", EffectTest::kTexture);
  if (billboard == 0) {
    script.Set("NODE0", "Mesh", EffectTest::kMesh);
  }
  for (const auto& [key, value] : node) {
    script.Set("NODE0", key, value);
  }
  return script;
}

class GeometryEffectTest : public EffectTest {};

// One node after one update to `elapsed`: whether it shows, its alpha and where its
// matrix places it (a value left out is not looked at).
struct NodeCase {
  const char* name;
  Keys node;
  std::int64_t billboard;
  float elapsed;
  bool active;
  std::optional<float> alpha;
  std::optional<float> x;
  std::optional<float> y;
  std::optional<float> z;
};

void PrintTo(const NodeCase& c, std::ostream* os) {
  *os << c.name;
}

class GeometryNodeTest : public GeometryEffectTest, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(GeometryNodeTest, FollowsItsWindow) {
  const NodeCase& c = GetParam();
  auto effect = Loaded<CGeometryEffect>(OneNode(c.node, c.billboard));
  ASSERT_TRUE(plat::RecordedMessageBoxes().empty());
  ASSERT_EQ(effect->Nodes().size(), 1u);
  effect->Update(c.elapsed);
  const GeometryNode& node = effect->Nodes()[0];
  ASSERT_EQ(node.active, c.active);
  if (!c.active) {
    return;
  }
  EXPECT_TRUE(std::isfinite(node.color.a));
  if (c.alpha) {
    EXPECT_NEAR(node.color.a, *c.alpha, 1e-6);
  }
  if (c.x) {
    EXPECT_NEAR(node.matrix.m[3][0], *c.x, 1e-5);
  }
  if (c.y) {
    EXPECT_NEAR(node.matrix.m[3][1], *c.y, 1e-5);
  }
  if (c.z) {
    EXPECT_NEAR(node.matrix.m[3][2], *c.z, 1e-5);
  }
}

const float kBob = 0.5f * static_cast<float>(std::sin(1.0));

INSTANTIATE_TEST_SUITE_P(
    Nodes, GeometryNodeTest,
    ::testing::Values(
        // "EndTime" 0 runs the node to the end of the cycle.
        NodeCase{"end_time_zero_runs_to_the_end", {}, 1, 1.99f, true, 1.0f, {}, {}, {}},
        NodeCase{"start_time_not_yet", {{"StartTime", 500}}, 1, 0.49f, false, {}, {}, {}, {}},
        NodeCase{"start_time_reached", {{"StartTime", 500}}, 1, 0.5f, true, {}, {}, {}, {}},
        NodeCase{"after_end_time", {{"EndTime", 1000}}, 1, 1.01f, false, {}, {}, {}, {}},
        // Offsets are in tenths; a negated one changes its sign.
        NodeCase{"negated_start_offset",
                 {{"StartOffsetX", 30}, {"NegateStartX", 1}},
                 1,
                 0.0f,
                 true,
                 {},
                 -3.0f,
                 0.0f,
                 0.0f},
        NodeCase{"offset_half_way",
                 {{"StartOffsetY", 10}, {"EndOffsetY", 30}, {"EndTime", 1000}},
                 1,
                 0.5f,
                 true,
                 {},
                 0.0f,
                 2.0f,
                 0.0f},
        // A fade keeps the start alpha until it begins, then runs from 1 to 0.
        NodeCase{"before_the_fade",
                 {{"AlphaAt", 800}, {"EndTime", 1000}, {"StartA", 51}},
                 1,
                 0.5f,
                 true,
                 0.2f,
                 {},
                 {},
                 {}},
        NodeCase{"fade_begins",
                 {{"AlphaAt", 800}, {"EndTime", 1000}, {"StartA", 51}},
                 1,
                 0.8f,
                 true,
                 1.0f,
                 {},
                 {},
                 {}},
        NodeCase{
            "fading", {{"AlphaAt", 800}, {"EndTime", 1000}, {"StartA", 51}}, 1, 0.9f, true, 0.5f, {}, {}, {}},
        NodeCase{
            "faded", {{"AlphaAt", 800}, {"EndTime", 1000}, {"StartA", 51}}, 1, 1.0f, true, 0.0f, {}, {}, {}},
        NodeCase{"no_fade_runs_start_to_end",
                 {{"StartA", 255}, {"EndA", 0}, {"EndTime", 1000}},
                 1,
                 0.25f,
                 true,
                 0.75f,
                 {},
                 {},
                 {}},
        // A node of no length shows its end values; a fade window of no length alpha 0.
        NodeCase{"zero_length_takes_end_values",
                 {{"StartTime", 500}, {"EndTime", 500}, {"EndOffsetX", 20}, {"StartA", 0}, {"EndA", 255}},
                 1,
                 0.5f,
                 true,
                 1.0f,
                 2.0f,
                 {},
                 {}},
        NodeCase{"zero_fade_window", {{"AlphaAt", 1000}, {"EndTime", 1000}}, 1, 1.0f, true, 0.0f, {}, {}, {}},
        // The turn about the vertical axis moves an offset node round the effect's origin;
        // "RotDir" turns the other way.
        NodeCase{"turned",
                 {{"StartOffsetX", 10}, {"StartRot", 90}, {"EndRot", 90}},
                 1,
                 0.0f,
                 true,
                 {},
                 0.0f,
                 0.0f,
                 -1.0f},
        NodeCase{"turned_the_other_way",
                 {{"StartOffsetX", 10}, {"StartRot", 90}, {"EndRot", 90}, {"RotDir", 1}},
                 1,
                 0.0f,
                 true,
                 {},
                 0.0f,
                 0.0f,
                 1.0f},
        // A billboard bobs by the amount (tenths) at 10 radians a second; a mesh does not.
        NodeCase{"billboard_bobs", {{"YSinAmt", 5}}, 1, 0.1f, true, {}, {}, kBob, {}},
        NodeCase{"billboard_bobs_down", {{"YSinAmt", 5}, {"YSinDir", 1}}, 1, 0.1f, true, {}, {}, -kBob, {}},
        NodeCase{"mesh_does_not_bob", {{"YSinAmt", 5}}, 0, 0.1f, true, {}, {}, 0.0f, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeometryEffectTest, AScriptWithoutLoopedLoops) {
  auto effect = Loaded<CGeometryEffect>(OneNode({}));
  EXPECT_TRUE(effect->Looped());
  effect->Update(1.5f);
  effect->Update(1.0f);
  EXPECT_EQ(effect->Elapsed(), 0.0f) << "a new cycle, not the end";
}

TEST_F(GeometryEffectTest, MeshNodeScalesByTenthsBeforeItMovesAndTurns) {
  auto effect = Loaded<CGeometryEffect>(OneNode(
      {{"StartScaleX", 20}, {"EndScaleX", 20}, {"StartOffsetX", 10}, {"StartRot", 90}, {"EndRot", 90}}, 0));
  effect->Update(0.0f);
  const GeometryNode& node = effect->Nodes()[0];
  EXPECT_FLOAT_EQ(node.scale[0], 2.0f);
  EXPECT_FLOAT_EQ(node.scale[1], 1.0f);
  // The unit x axis, scaled by 2 and turned a quarter: it points down z.
  EXPECT_NEAR(node.matrix.m[0][2], -2.0f, 1e-6);
  EXPECT_NEAR(node.matrix.m[3][2], -1.0f, 1e-6);
}

// A hero-bound effect takes the hero's world matrix each update, when there is a hero.
struct HeroCase {
  const char* name;
  bool world;
  bool hero;
  float x;
};

void PrintTo(const HeroCase& c, std::ostream* os) {
  *os << c.name;
}

class HeroBoundTest : public GeometryEffectTest, public ::testing::WithParamInterface<HeroCase> {};

TEST_P(HeroBoundTest, TakesTheHerosMatrixOrKeepsItsOwn) {
  GameServices services = GameServices::Installed();
  if (!GetParam().world) {
    services.world = nullptr;
  }
  const ScopedGameServices withWorld(services);
  if (GetParam().hero) {
    world.PlaceHero(12, 0, -4);
  }
  auto effect = Loaded<CGeometryEffect>(OneNode({}).Property("RurBound", 1));
  ASSERT_TRUE(effect->FollowsHero());
  effect->GetRenderInstance()->world = At(-3, 0, 0);
  effect->Update(0.01f);
  EXPECT_EQ(effect->GetRenderInstance()->world.m[3][0], GetParam().x);
}

INSTANTIATE_TEST_SUITE_P(Heroes, HeroBoundTest,
                         ::testing::Values(HeroCase{"with_the_hero", true, true, 12.0f},
                                           HeroCase{"without_a_hero", true, false, -3.0f},
                                           HeroCase{"without_a_world", false, false, -3.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

class NodeCountTest : public GeometryEffectTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NodeCountTest, FailsTheLoadAndKeepsTheConstructorValues) {
  tools::EffectScript script = OneNode({});
  script.Property("Looped", 0).Property("Duration", 700).Set("GEOMETRY", "NumNodes", GetParam());
  auto effect = Loaded<CGeometryEffect>(script);
  EXPECT_EQ(
      plat::RecordedMessageBoxes(),
      (std::vector<plat::MessageBoxRecord>{
          {"Error", "Error in effect script: NumNodes is more than memory holds", plat::kMessageBoxOk}}));
  EXPECT_TRUE(effect->Nodes().empty());
  EXPECT_TRUE(effect->Looped());
  EXPECT_EQ(effect->Duration(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Counts, NodeCountTest, ::testing::Values("2000000000", "-1", "4000000000"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', 'm');
                           return "nodes_" + name;
                         });

// Where a mesh node's mesh stands when the script is read: never loaded, loaded by
// another object already, or missing from the tree.
enum class MeshState { New, AlreadyLoaded, Missing };

struct MeshCase {
  const char* name;
  MeshState state;
};

void PrintTo(const MeshCase& c, std::ostream* os) {
  *os << c.name;
}

class MeshNodeBindingTest : public GeometryEffectTest, public ::testing::WithParamInterface<MeshCase> {};

TEST_P(MeshNodeBindingTest, LeavesTheEffectsInstanceAloneAndBindsNothingThatGoes) {
  const char* const file = GetParam().state == MeshState::Missing ? "../resources/meshes/later.meb" : kMesh;
  TestOwner other;
  const std::int32_t otherMesh =
      GetParam().state == MeshState::AlreadyLoaded ? video.LoadMesh(other, kMesh, false) : -1;
  const CRenderInstance* const otherInstance = other.instance.get();

  tools::EffectScript script = OneNode({}, 0);
  script.Set("NODE0", "Mesh", file);
  auto effect = Loaded<CGeometryEffect>(script);
  const CRenderInstance* const own = effect->GetRenderInstance();
  EXPECT_EQ(own->meshIndex, -1) << "the effect draws its quad, not the node's mesh";
  EXPECT_TRUE(own->translucent);
  EXPECT_TRUE(own->customRender);
  EXPECT_EQ(effect->MeshCarrier().GetType(), GameObjectType::Decal);
  EXPECT_NE(effect->MeshCarrier().GetID(), effect->GetID());
  EXPECT_EQ(const_cast<CMeshCarrier&>(effect->MeshCarrier()).GetRenderInstance(), nullptr);

  const std::int32_t mesh = effect->Nodes()[0].mesh;
  auto* const resource = dynamic_cast<CGPUMesh*>(video.GetResource(mesh));
  ASSERT_NE(resource, nullptr);
  if (GetParam().state == MeshState::AlreadyLoaded) {
    EXPECT_EQ(mesh, otherMesh);
    EXPECT_EQ(other.instance.get(), otherInstance);
    EXPECT_EQ(other.instance->meshIndex, otherMesh);
  }
  EXPECT_FALSE(resource->loaded && GetParam().state == MeshState::Missing);

  // The effect goes; a mesh that turns up later colours no one's instance.
  effect.reset();
  if (GetParam().state == MeshState::Missing) {
    dir_.Write("resources/meshes/later.meb", AsText(tools::WriteStaticMeb(tools::OneTriangleStaticMeb())));
  }
  EXPECT_TRUE(resource->owner == nullptr || resource->owner == &other);
  video.LoadPendingResources();
  EXPECT_TRUE(resource->loaded);
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshNodeBindingTest,
                         ::testing::Values(MeshCase{"new", MeshState::New},
                                           MeshCase{"already_loaded", MeshState::AlreadyLoaded},
                                           MeshCase{"missing", MeshState::Missing}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeometryEffectTest, ACopyStartsItsCycleWithTheTemplatesNodes) {
  auto source = Loaded<CGeometryEffect>(OneNode({{"StartTime", 100}}).Property("RurBound", 1));
  source->Update(0.5f);
  auto copy = MakePooled<CGeometryEffect>();
  source->CopyTo(*copy);
  EXPECT_EQ(copy->Elapsed(), 0.0f);
  EXPECT_EQ(copy->Duration(), source->Duration());
  EXPECT_TRUE(copy->FollowsHero());
  ASSERT_EQ(copy->Nodes().size(), 1u);
  EXPECT_EQ(copy->Nodes()[0].startTime, 0.1f);
}

} // namespace
} // namespace quill::test
