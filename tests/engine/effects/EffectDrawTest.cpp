// What each effect class draws, as the headless device writes it down: one draw per
// particle, sprite, decal or node, with the effect file, technique, declaration,
// buffers and parameters the class sets; and the frame that reaches them through its
// translucent pass.
#include "support/engine/EffectFixture.h"

#include "engine/base/GameServices.h"
#include "engine/effects/CBillboardTextureEffect.h"
#include "engine/effects/CFloorDecalEffect.h"
#include "engine/effects/CGeometryEffect.h"
#include "engine/effects/CTestEffect.h"
#include "engine/effects/CThoughtBubbleEffect.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/EffectDraw.h"
#include "engine/render/FrameSource.h"
#include "platform/gfx/GfxMath.h"
#include "platform/gfx/headless/HeadlessResource.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace quill::test {
namespace {

using plat::gfx::DrawRecord;

std::vector<float> Floats(const CMatrix& m) {
  return {&m.m[0][0], &m.m[0][0] + 16};
}

std::vector<float> Floats(const RenderColor& c) {
  return {c.r, c.g, c.b, c.a};
}

std::uint32_t IdOf(const void* object) {
  const auto* const resource =
      dynamic_cast<const plat::gfx::HeadlessResource*>(static_cast<const plat::gfx::GfxObject*>(object));
  return resource != nullptr ? resource->Id() : 0;
}

std::string FileName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::set<std::string> Names(const DrawRecord& draw) {
  std::set<std::string> names;
  for (const auto& [name, values] : draw.effect.values) {
    names.insert(name);
  }
  for (const auto& [name, texture] : draw.effect.textures) {
    names.insert(name);
  }
  return names;
}

// The scripts of the five classes, each drawing a texture that is there.
class EffectDrawTest : public EffectTest {
protected:
  EffectDrawTest() {
    tools::EffectScript particle("particle");
    particle.Property("Duration", 100000).Property("Looped", 1);
    particle.Set("PARTICLE SPAWNER", "ParticleTypes", 1)
        .Set("PARTICLE SPAWNER", "MinParticles", 1)
        .Set("PARTICLE SPAWNER", "MaxParticles", 1);
    particle.Set("PARTICLE0", "Texture", kTexture)
        .Set("PARTICLE0", "Size", 1500)
        .Set("PARTICLE0", "StartRot", 30);
    particle.Set("PARTICLE0", "EndRot", 30).Set("PARTICLE0", "StartG", 51).Set("PARTICLE0", "EndG", 51);
    particle.Set("PARTICLE0", "MinLife", 10000).Set("PARTICLE0", "MaxLife", 10000);
    WriteScript("TestParticle", particle);

    tools::EffectScript decal("decal");
    decal.Property("Duration", 1000).Property("Looped", 1);
    decal.Set("DECAL", "Texture", kTexture).Set("DECAL", "StartScale", 2).Set("DECAL", "EndScale", 2);
    WriteScript("PuddingSplat", decal);

    dir_.Write("resources/textures/bubble_01.tga", TinyTga());
    tools::EffectScript bubble("thoughtbubble");
    bubble.Property("Width", 4).Property("Height", 5);
    bubble.Set("THOUGHT BUBBLE", "NumBubbles", 1)
        .Set("THOUGHT BUBBLE", "Loc0", "../resources/textures/")
        .Set("THOUGHT BUBBLE", "ID0", "bubble")
        .Set("THOUGHT BUBBLE", "Fmt0", "tga");
    WriteScript("ThoughtBubble", bubble);

    tools::EffectScript dot("billboard");
    dot.Property("Width", 2).Property("Height", 3).Set("BILLBOARD", "Texture", kTexture);
    WriteScript("LaserDot", dot);

    tools::EffectScript drink("geometry");
    drink.Property("Duration", 1000).Set("GEOMETRY", "NumNodes", 2);
    drink.Set("NODE0", "Billboard", 1).Set("NODE0", "Texture", kTexture).Set("NODE0", "StartWidth", 2);
    drink.Set("NODE0", "EndWidth", 2).Set("NODE0", "StartOffsetY", 10).Set("NODE0", "EndOffsetY", 10);
    drink.Set("NODE0", "StartRotZ", 45).Set("NODE0", "EndRotZ", 45).Set("NODE0", "EndTime", 400);
    drink.Set("NODE1", "Billboard", 0).Set("NODE1", "Texture", kTexture).Set("NODE1", "Mesh", kMesh);
    drink.Set("NODE1", "StartOffsetX", 20).Set("NODE1", "EndOffsetX", 20).Set("NODE1", "StartTime", 500);
    WriteScript("EnergyDrink", drink);

    Start();
    plat::ClearRecordedMessageBoxes(); // the templates whose scripts the test did not write
    view_.SetIdentity();
    view_.m[3][0] = 1.0f;
    view_.m[3][1] = 2.0f;
    view_.m[3][2] = 3.0f;
    plat::gfx::MatrixRotationY(&turn_, 0.3f);
    view_ = turn_.Times(view_);
    plat::gfx::MatrixPerspectiveFovLH(&projection_, 0.8f, 1.25f, 1.0f, 100.0f);
    TakeDraws();
  }

  IEffect* Make(std::int32_t templateIndex, const CMatrix& world) {
    IEffect* const effect = library.CreateEffect(world, templateIndex, 0);
    EXPECT_NE(effect, nullptr);
    return effect;
  }
  // Draws the effect in a scene of its own, as the translucent pass would.
  std::vector<DrawRecord> Draw(IEffect& effect) {
    device->BeginScene();
    effect.SetMatrices(view_, projection_);
    effect.Render();
    device->EndScene();
    return TakeDraws();
  }
  const CGPUMesh& Quad(CEffectLibrary::Quad quad) const {
    return dynamic_cast<const CGPUMesh&>(*video.GetResource(library.QuadIndex(quad)));
  }
  // The draw of one quad with the effect declaration.
  void ExpectQuadDraw(const DrawRecord& draw, CEffectLibrary::Quad quad, const char* file) {
    const CGPUMesh& mesh = Quad(quad);
    EXPECT_EQ(FileName(draw.effect.effect), file);
    EXPECT_EQ(draw.effect.technique, "Basic");
    EXPECT_EQ(draw.type, plat::gfx::PrimitiveType::TriangleList);
    EXPECT_EQ(draw.declarationId, IdOf(library.Declaration()));
    EXPECT_EQ(draw.vertexBufferId, IdOf(mesh.vertexBuffer.Get()));
    EXPECT_EQ(draw.indexBufferId, IdOf(mesh.indexBuffer.Get()));
    EXPECT_EQ(draw.stride, 32u);
    EXPECT_EQ(draw.baseVertex, 0);
    EXPECT_EQ(draw.minIndex, 0u);
    EXPECT_EQ(draw.startIndex, 0u);
    EXPECT_EQ(draw.numVertices, 4u);
    EXPECT_EQ(draw.primitiveCount, 2u);
  }
  void ExpectSpritePlacement(const DrawRecord& draw, const CMatrix& world) {
    const auto& v = draw.effect.values;
    EXPECT_EQ(v.at("xView"), Floats(view_));
    EXPECT_EQ(v.at("xProjection"), Floats(projection_));
    EXPECT_EQ(v.at("xWorld"), Floats(world));
    EXPECT_EQ(v.at("xCamPos"), (std::vector<float>{view_.m[3][0], view_.m[3][1], view_.m[3][2]}));
    EXPECT_EQ(v.at("xAllowedRotDir"), (std::vector<float>{0, 1, 0}));
    CMatrix identity;
    identity.SetIdentity();
    EXPECT_EQ(v.at("xScale"), Floats(identity));
  }
  CMatrix ViewRoll(float angle) const {
    CMatrix out;
    plat::gfx::MatrixRotationAxis(&out, {view_.m[0][2], view_.m[1][2], view_.m[2][2]}, angle);
    return out;
  }

  CMatrix view_;
  CMatrix projection_;
  CMatrix turn_;
};

const std::set<std::string> kSpriteNames = {
    "xView", "xProjection", "xWorld",  "xCamPos",      "xAllowedRotDir", "xScale",    "gamma",
    "rur1",  "gWidth",      "gHeight", "gDiffuseMtrl", "gAmbientMtrl",   "saturation"};

TEST_F(EffectDrawTest, AParticleIsOneSpriteWithItsOwnPlaceColourSizeAndTurn) {
  renderer.SetBrightness(0.7f);
  IEffect* const effect = Make(0, At(3, 0, 1));
  effect->Update(0.25f);
  const Particle& particle = dynamic_cast<CTestEffect&>(*effect).Particles()[0];
  const auto draws = Draw(*effect);
  ASSERT_EQ(draws.size(), 1u);
  const DrawRecord& draw = draws[0];
  ExpectQuadDraw(draw, CEffectLibrary::Quad::Particle, "Particle.fx");
  std::set<std::string> names = kSpriteNames;
  names.insert({"xInvView", "xRot"});
  EXPECT_EQ(Names(draw), names);
  ExpectSpritePlacement(draw, particle.world);
  const auto& v = draw.effect.values;
  EXPECT_EQ(v.at("xInvView"), Floats(view_.Transposed()));
  EXPECT_EQ(v.at("xRot"), Floats(ViewRoll(particle.rotation)));
  EXPECT_NEAR(particle.rotation, 30 * 0.01745329238474369, 1e-6);
  EXPECT_EQ(v.at("gAmbientMtrl"), Floats(particle.color));
  EXPECT_FLOAT_EQ(v.at("gAmbientMtrl")[1], 0.2f);
  EXPECT_EQ(v.at("gDiffuseMtrl"), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(v.at("gWidth"), std::vector<float>{1.5f});
  EXPECT_EQ(v.at("gHeight"), std::vector<float>{1.5f});
  EXPECT_EQ(v.at("gamma"), std::vector<float>{0.7f});
  EXPECT_EQ(v.at("saturation"), std::vector<float>{1.0f});
  EXPECT_EQ(FileName(draw.effect.textures.at("rur1").label), "dot.tga");
}

TEST_F(EffectDrawTest, AParticleEffectDrawsEveryLivingParticleAndNothingElse) {
  tools::EffectScript many("particle");
  many.Property("Duration", 100000).Property("Looped", 1);
  many.Set("PARTICLE SPAWNER", "ParticleTypes", 1)
      .Set("PARTICLE SPAWNER", "MinParticles", 3)
      .Set("PARTICLE SPAWNER", "MaxParticles", 6)
      .Set("PARTICLE SPAWNER", "SpawnRate", 100000);
  many.Set("PARTICLE0", "MinLife", 10000).Set("PARTICLE0", "MaxLife", 10000);
  WriteScript("TestParticle", many);
  Start();
  TakeDraws();
  IEffect* const effect = Make(0, At(0, 0, 0));
  EXPECT_EQ(Draw(*effect).size(), 3u);
  effect->GetRenderInstance()->visible = false;
  EXPECT_TRUE(Draw(*effect).empty());
}

// Particles of kinds with a picture, with another and with none, drawn one after
// another: each draw carries its own particle's values, a particle with no picture to
// set keeps the one drawn before it, and what they all share is the same in every draw.
TEST_F(EffectDrawTest, EachParticleOfAMixedEffectDrawsItsOwnValues) {
  dir_.Write("resources/textures/spark.tga", TinyTga());
  tools::EffectScript mixed("particle");
  mixed.Property("Duration", 100000).Property("Looped", 1);
  mixed.Set("PARTICLE SPAWNER", "ParticleTypes", 3)
      .Set("PARTICLE SPAWNER", "MinParticles", 9)
      .Set("PARTICLE SPAWNER", "MaxParticles", 9)
      .Set("PARTICLE SPAWNER", "SpawnRate", 100000);
  const char* const pictures[3] = {kTexture, nullptr, "../resources/textures/spark.tga"};
  for (int kind = 0; kind < 3; ++kind) {
    const std::string section = "PARTICLE" + std::to_string(kind);
    if (pictures[kind] != nullptr) {
      mixed.Set(section, "Texture", pictures[kind]);
    }
    mixed.Set(section, "Size", 1000 + 500 * kind).Set(section, "EndSize", 3000);
    mixed.Set(section, "StartR", 40 * kind).Set(section, "StartRot", 10 * kind).Set(section, "EndRot", 90);
    mixed.Set(section, "VelocityMinX", -5).Set(section, "VelocityMaxX", 5);
    mixed.Set(section, "MinLife", 10000).Set(section, "MaxLife", 10000);
  }
  WriteScript("TestParticle", mixed);
  Start();
  TakeDraws();
  IEffect* const effect = Make(0, At(1, 2, 3));
  for (int update = 0; update < 12; ++update) {
    effect->Update(0.05f);
  }
  std::vector<const Particle*> living;
  for (const Particle& particle : dynamic_cast<CTestEffect&>(*effect).Particles()) {
    if (particle.alive) {
      living.push_back(&particle);
    }
  }
  const auto draws = Draw(*effect);
  ASSERT_EQ(draws.size(), living.size());
  ASSERT_GE(living.size(), 6u);
  std::set<std::uint32_t> kinds;
  std::optional<std::uint32_t> picture; // the id the draws' "rur1" should name
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const Particle& particle = *living[i];
    const auto& v = draws[i].effect.values;
    kinds.insert(particle.type);
    SCOPED_TRACE("draw " + std::to_string(i) + " of a particle of kind " + std::to_string(particle.type));
    ExpectSpritePlacement(draws[i], particle.world);
    EXPECT_EQ(v.at("xRot"), Floats(ViewRoll(particle.rotation)));
    EXPECT_EQ(v.at("gAmbientMtrl"), Floats(particle.color));
    EXPECT_EQ(v.at("gWidth"), std::vector<float>{particle.width});
    EXPECT_EQ(v.at("gHeight"), std::vector<float>{particle.height});
    EXPECT_EQ(v.at("xInvView"), Floats(view_.Transposed()));
    for (const char* const shared : {"gamma", "saturation", "gDiffuseMtrl", "xCamPos", "xScale"}) {
      EXPECT_EQ(v.at(shared), draws[0].effect.values.at(shared)) << shared;
    }
    // A kind without a picture has none to set (-1), or one that did not load (null).
    if (particle.texture != -1) {
      const auto* const resolved = ResolveTexture(GameServices::Video(), particle.texture);
      picture = resolved != nullptr ? IdOf(resolved) : 0;
    }
    if (picture) {
      const auto it = draws[i].effect.textures.find("rur1");
      EXPECT_EQ(it != draws[i].effect.textures.end() ? it->second.id : 0u, *picture);
    }
  }
  EXPECT_EQ(kinds.size(), 3u) << "every kind drawn";
}

// A digest of everything a run of draws carries that decides what is seen: each draw's
// technique, pass, bindings and counts, and every value and picture its effect had,
// bit for bit.
class DrawDigest {
public:
  void Add(const DrawRecord& draw) {
    Text(draw.effect.technique);
    Text(draw.effect.pass);
    Word(draw.declarationId);
    Word(draw.vertexBufferId);
    Word(draw.indexBufferId);
    Word(draw.stride);
    Word(draw.numVertices);
    Word(draw.primitiveCount);
    for (const auto& [name, values] : draw.effect.values) {
      Text(name);
      for (const float value : values) {
        Word(std::bit_cast<std::uint32_t>(value));
      }
    }
    for (const auto& [name, texture] : draw.effect.textures) {
      Text(name);
      Text(FileName(texture.label));
    }
  }
  void Word(std::uint32_t word) {
    for (int byte = 0; byte < 4; ++byte) {
      Byte(static_cast<unsigned char>(word >> (8 * byte)));
    }
  }
  std::uint64_t Value() const { return hash_; }

private:
  void Text(const std::string& text) {
    Word(static_cast<std::uint32_t>(text.size()));
    for (const char c : text) {
      Byte(static_cast<unsigned char>(c));
    }
  }
  void Byte(unsigned char byte) { hash_ = (hash_ ^ byte) * 0x100000001B3ull; }
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// A spray of two kinds whose particles die and are born again from frame to frame, on
// the test clock's seed: its frames draw exactly what they drew before, particle by
// particle (which particles, in which order, each with its place, colour, size, turn
// and picture), so that no change to how particles are aged or drawn goes unseen.
TEST_F(EffectDrawTest, ASeededSprayDrawsTheSameFramesAsEver) {
  dir_.Write("resources/textures/spark.tga", TinyTga());
  tools::EffectScript spray("particle");
  spray.Property("Duration", 100000).Property("Looped", 1);
  spray.Set("PARTICLE SPAWNER", "ParticleTypes", 2)
      .Set("PARTICLE SPAWNER", "MinParticles", 6)
      .Set("PARTICLE SPAWNER", "MaxParticles", 10)
      .Set("PARTICLE SPAWNER", "SpawnRate", 0);
  const char* const pictures[2] = {kTexture, "../resources/textures/spark.tga"};
  for (int kind = 0; kind < 2; ++kind) {
    const std::string section = "PARTICLE" + std::to_string(kind);
    spray.Set(section, "Texture", pictures[kind]).Set(section, "MaxParticles", 4 + kind);
    spray.Set(section, "Size", 500 + 250 * kind).Set(section, "MidSize", 2500).Set(section, "EndSize", 1000);
    spray.Set(section, "StartR", 200).Set(section, "EndR", 30 * kind).Set(section, "EndA", 0);
    spray.Set(section, "StartRot", -20 * kind).Set(section, "EndRot", 160).Set(section, "RandomRotation", 1);
    spray.Set(section, "SpawnOffsetMinX", -2).Set(section, "SpawnOffsetMaxX", 2);
    spray.Set(section, "SpawnOffsetMinZ", -1).Set(section, "SpawnOffsetMaxZ", 3);
    spray.Set(section, "VelocityMinY", 1).Set(section, "VelocityMaxY", 6).Set(section, "VelocityMinX", -3);
    spray.Set(section, "AccelerationMinY", -9).Set(section, "AccelerationMaxY", -4);
    spray.Set(section, "MinLife", 120 + 40 * kind).Set(section, "MaxLife", 380);
  }
  WriteScript("TestParticle", spray);
  Start();
  TakeDraws();
  IEffect* const effect = Make(0, At(1, 2, 3));
  DrawDigest digest;
  std::vector<std::size_t> counts;
  for (const float frame : {0.03f, 0.05f, 0.04f, 0.07f, 0.02f, 0.06f, 0.05f, 0.08f}) {
    effect->Update(frame);
    const auto draws = Draw(*effect);
    counts.push_back(draws.size());
    digest.Word(static_cast<std::uint32_t>(draws.size()));
    for (const DrawRecord& draw : draws) {
      digest.Add(draw);
    }
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{7, 8, 9, 9, 9, 7, 6, 5}));
  EXPECT_EQ(digest.Value(), 4432816852197184293u);
}

TEST_F(EffectDrawTest, ADecalIsItsSquareLaidFlatAtItsPlace) {
  IEffect* const effect = Make(2, At(3, 1, -2));
  effect->Update(0.1f);
  effect->GetRenderInstance()->ambient.a = 0.25f;
  const auto draws = Draw(*effect);
  ASSERT_EQ(draws.size(), 1u);
  const DrawRecord& draw = draws[0];
  ExpectQuadDraw(draw, CEffectLibrary::Quad::Decal, "Decal.fx");
  EXPECT_EQ(Names(draw),
            (std::set<std::string>{"gWVP", "gamma", "rur1", "gDiffuseMtrl", "gAmbientMtrl", "saturation"}));
  const auto& v = draw.effect.values;
  const CMatrix wvp = dynamic_cast<CFloorDecalEffect&>(*effect).World().Times(view_).Times(projection_);
  EXPECT_EQ(v.at("gWVP"), Floats(wvp));
  EXPECT_EQ(v.at("gAmbientMtrl"), (std::vector<float>{1, 1, 1, 0.25f}));
  EXPECT_EQ(v.at("gamma"), std::vector<float>{0.5f});
}

TEST_F(EffectDrawTest, ABubbleIsOneSpriteOfItsCurrentFrame) {
  IEffect* const effect = Make(10, At(0, 4, 0));
  auto& bubble = dynamic_cast<CThoughtBubbleEffect&>(*effect);
  bubble.SetAlpha(51);
  const auto draws = Draw(*effect);
  ASSERT_EQ(draws.size(), 1u);
  const DrawRecord& draw = draws[0];
  ExpectQuadDraw(draw, CEffectLibrary::Quad::Particle, "Particle.fx");
  EXPECT_EQ(Names(draw), kSpriteNames);
  ExpectSpritePlacement(draw, At(0, 4, 0));
  const auto& v = draw.effect.values;
  EXPECT_EQ(v.at("gWidth"), std::vector<float>{4.0f});
  EXPECT_EQ(v.at("gHeight"), std::vector<float>{5.0f});
  EXPECT_FLOAT_EQ(v.at("gAmbientMtrl")[3], 0.2f);
  EXPECT_EQ(FileName(draw.effect.textures.at("rur1").label), "bubble_01.tga");

  // Entry 0's second frame was never given a picture that loads: no texture is set,
  // but the sprite is drawn.
  bubble.Update(0.15f);
  EXPECT_EQ(Draw(*effect).size(), 1u);
}

TEST_F(EffectDrawTest, ABubbleOnAnEntryNoBubbleFilledDrawsNothing) {
  IEffect* const dot = Make(11, At(-1, 0, 6));
  IEffect* const effect = Make(10, At(0, 4, 0));
  auto& bubble = dynamic_cast<CThoughtBubbleEffect&>(*effect);
  // The sprites share one effect file, which keeps the picture the laser dot set.
  ASSERT_EQ(Draw(*dot).size(), 1u);
  bubble.SelectEntry(20);
  const auto draws = Draw(*effect);
  EXPECT_TRUE(draws.empty()) << "drawn with " << draws.front().effect.textures.at("rur1").label;
  bubble.SelectEntry(0);
  EXPECT_EQ(Draw(*effect).size(), 1u) << "a filled entry draws again";
}

TEST_F(EffectDrawTest, ABillboardIsOneSpriteOfItsSize) {
  IEffect* const effect = Make(11, At(-1, 0, 6));
  const auto draws = Draw(*effect);
  ASSERT_EQ(draws.size(), 1u);
  const DrawRecord& draw = draws[0];
  ExpectQuadDraw(draw, CEffectLibrary::Quad::Particle, "Particle.fx");
  EXPECT_EQ(Names(draw), kSpriteNames);
  ExpectSpritePlacement(draw, At(-1, 0, 6));
  EXPECT_EQ(draw.effect.values.at("gWidth"), std::vector<float>{2.0f});
  EXPECT_EQ(draw.effect.values.at("gHeight"), std::vector<float>{3.0f});
}

TEST_F(EffectDrawTest, AGeometryEffectDrawsItsActiveNodes) {
  const CMatrix world = At(5, 0, 5);
  IEffect* const effect = Make(12, world);
  auto& geometry = dynamic_cast<CGeometryEffect&>(*effect);

  // The billboard node alone is active: one sprite of the particle quad.
  effect->Update(0.2f);
  auto draws = Draw(*effect);
  ASSERT_EQ(draws.size(), 1u);
  ExpectQuadDraw(draws[0], CEffectLibrary::Quad::Particle, "Particle.fx");
  std::set<std::string> names = kSpriteNames;
  names.insert("xRot");
  EXPECT_EQ(Names(draws[0]), names);
  const GeometryNode& sprite = geometry.Nodes()[0];
  ExpectSpritePlacement(draws[0], sprite.matrix.Times(world));
  EXPECT_EQ(draws[0].effect.values.at("xWorld")[13], 1.0f) << "one unit up";
  EXPECT_EQ(draws[0].effect.values.at("xRot"), Floats(ViewRoll(45 * 0.01745329238474369f)));
  EXPECT_EQ(draws[0].effect.values.at("gWidth"), std::vector<float>{2.0f});
  EXPECT_EQ(draws[0].effect.values.at("gAmbientMtrl"), Floats(sprite.color));

  // The mesh node alone: its own mesh with the static declaration and its own effect.
  effect->Update(0.4f);
  draws = Draw(*effect);
  ASSERT_EQ(draws.size(), 1u);
  const DrawRecord& draw = draws[0];
  const GeometryNode& node = geometry.Nodes()[1];
  const auto& mesh = dynamic_cast<const CGPUMesh&>(*video.GetResource(node.mesh));
  EXPECT_EQ(FileName(draw.effect.effect), "StaticObjectSimple.fx");
  EXPECT_EQ(draw.declarationId, IdOf(renderer.Mesh().StaticDeclaration()));
  EXPECT_EQ(draw.vertexBufferId, IdOf(mesh.vertexBuffer.Get()));
  EXPECT_EQ(draw.stride, 40u);
  EXPECT_EQ(draw.numVertices, 3u);
  EXPECT_EQ(draw.primitiveCount, 1u);
  EXPECT_EQ(Names(draw), (std::set<std::string>{"gWVP", "gamma", "rur1", "gAmbientMtrl"}));
  EXPECT_EQ(draw.effect.values.at("gWVP"), Floats(node.matrix.Times(world).Times(view_).Times(projection_)));
  EXPECT_EQ(draw.effect.values.at("gAmbientMtrl"), Floats(node.color));
}

// Where an actor last put its effect, when that is no place the floats can hold: a
// place of NaN (a path worked out from nothing), an infinity, a place so far out that
// the camera's matrices overflow it, or a facing of NaN (turned towards a direction of
// no length) at an ordinary place.
enum class Placement { NanPlace, InfinitePlace, PastTheFloats, NanFacing };

struct PlacementCase {
  const char* name;
  std::int32_t templateIndex;
  float elapsed; // the geometry template's sprite node shows early, its mesh node late
  Placement placement;
  std::size_t draws; // what still draws there: only a decal ignores its facing
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.name;
}

CMatrix Placed(Placement placement) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  CMatrix world;
  world.SetIdentity();
  world.m[3][0] = 2.0f;
  switch (placement) {
  case Placement::NanPlace:
    world.m[3][0] = kNan;
    break;
  case Placement::InfinitePlace:
    world.m[3][1] = std::numeric_limits<float>::infinity();
    break;
  case Placement::PastTheFloats:
    world.m[3][0] = world.m[3][1] = world.m[3][2] = 3.0e38f;
    break;
  case Placement::NanFacing:
    world.m[0][0] = world.m[0][2] = world.m[2][0] = world.m[2][2] = kNan;
    break;
  }
  return world;
}

bool AllFinite(const DrawRecord& draw) {
  for (const auto& [name, values] : draw.effect.values) {
    for (const float value : values) {
      if (!std::isfinite(value)) {
        return false;
      }
    }
  }
  return true;
}

class EffectPlacementTest : public EffectDrawTest, public ::testing::WithParamInterface<PlacementCase> {};

// Such an effect hands the device no value that is not a number: it is left out of the
// frame, and draws again once it stands somewhere.
TEST_P(EffectPlacementTest, HandsTheDeviceNoValueThatIsNotANumber) {
  const PlacementCase& c = GetParam();
  IEffect* const effect = Make(c.templateIndex, Placed(c.placement));
  ASSERT_NE(effect, nullptr);
  effect->Update(c.elapsed);
  const auto draws = Draw(*effect);
  for (const DrawRecord& draw : draws) {
    EXPECT_TRUE(AllFinite(draw)) << "a draw of " << FileName(draw.effect.effect)
                                 << " with a value of no number";
  }
  EXPECT_EQ(draws.size(), c.draws);

  effect->GetRenderInstance()->world = At(1, 0, 1);
  const auto back = Draw(*effect);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(AllFinite(back[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Places, EffectPlacementTest,
    ::testing::Values(PlacementCase{"decal_at_nan", 2, 0.1f, Placement::NanPlace, 0},
                      PlacementCase{"decal_at_infinity", 2, 0.1f, Placement::InfinitePlace, 0},
                      PlacementCase{"decal_past_the_floats", 2, 0.1f, Placement::PastTheFloats, 0},
                      PlacementCase{"decal_facing_nan", 2, 0.1f, Placement::NanFacing, 1},
                      PlacementCase{"bubble_at_nan", 10, 0.1f, Placement::NanPlace, 0},
                      PlacementCase{"bubble_at_infinity", 10, 0.1f, Placement::InfinitePlace, 0},
                      PlacementCase{"bubble_facing_nan", 10, 0.1f, Placement::NanFacing, 0},
                      PlacementCase{"billboard_at_nan", 11, 0.1f, Placement::NanPlace, 0},
                      PlacementCase{"billboard_at_infinity", 11, 0.1f, Placement::InfinitePlace, 0},
                      PlacementCase{"billboard_facing_nan", 11, 0.1f, Placement::NanFacing, 0},
                      PlacementCase{"geometry_sprite_at_nan", 12, 0.2f, Placement::NanPlace, 0},
                      PlacementCase{"geometry_sprite_at_infinity", 12, 0.2f, Placement::InfinitePlace, 0},
                      PlacementCase{"geometry_sprite_facing_nan", 12, 0.2f, Placement::NanFacing, 0},
                      PlacementCase{"geometry_mesh_at_nan", 12, 0.6f, Placement::NanPlace, 0},
                      PlacementCase{"geometry_mesh_at_infinity", 12, 0.6f, Placement::InfinitePlace, 0},
                      PlacementCase{"geometry_mesh_past_the_floats", 12, 0.6f, Placement::PastTheFloats, 0},
                      PlacementCase{"geometry_mesh_facing_nan", 12, 0.6f, Placement::NanFacing, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A camera looking straight down on an effect, straight up at it, or standing on it:
// the look-at's up runs along its line of sight (or there is no line of sight), so the
// cross products that make the view's axes come out of zero vectors. The sprites and
// the geometry sprite's turn about the viewing axis stay numbers all the same.
struct CameraCase {
  const char* name;
  float eyeY; // above the effect at (2, 0, 0); 0 stands on it
  std::int32_t templateIndex;
};

void PrintTo(const CameraCase& c, std::ostream* os) {
  *os << c.name;
}

class EffectUnderACameraTest : public EffectDrawTest, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(EffectUnderACameraTest, DrawsWithValuesThatAreNumbers) {
  const CameraCase& c = GetParam();
  plat::gfx::MatrixLookAtLH(&view_, {2.0f, c.eyeY, 0.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
  IEffect* const effect = Make(c.templateIndex, At(2, 0, 0));
  ASSERT_NE(effect, nullptr);
  effect->Update(0.2f);
  const auto draws = Draw(*effect);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_TRUE(AllFinite(draws[0]));
}

INSTANTIATE_TEST_SUITE_P(Cameras, EffectUnderACameraTest,
                         ::testing::Values(CameraCase{"bubble_seen_from_above", 10.0f, 10},
                                           CameraCase{"bubble_seen_from_below", -10.0f, 10},
                                           CameraCase{"bubble_under_the_eye", 0.0f, 10},
                                           CameraCase{"billboard_seen_from_above", 10.0f, 11},
                                           CameraCase{"billboard_seen_from_below", -10.0f, 11},
                                           CameraCase{"geometry_sprite_seen_from_above", 10.0f, 12},
                                           CameraCase{"geometry_sprite_seen_from_below", -10.0f, 12},
                                           CameraCase{"geometry_sprite_under_the_eye", 0.0f, 12},
                                           CameraCase{"decal_seen_from_above", 10.0f, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectDrawTest, TheFramesTranslucentPassHasEachEffectDrawItself) {
  IEffect* const decal = Make(2, At(0, 0, 0));
  IEffect* const dot = Make(11, At(1, 0, 0));
  library.CreateEffect(At(2, 0, 0), 11, CEffectLibrary::kNotDrawn);
  decal->Update(0.1f);
  dot->Update(0.1f);
  FrameSource source;
  RenderInstanceMap none;
  AnimatedInstanceMap noAnimated;
  SpriteRecordMap noSprites;
  TextRecordMap noTexts;
  source.staticInstances = &registry.StaticInstances();
  source.animatedInstances = &noAnimated;
  source.sprites = &noSprites;
  source.texts = &noTexts;
  source.width = 1024;
  source.height = 768;
  renderer.DrawFrame(source);
  std::map<std::string, int> byFile;
  for (const DrawRecord& draw : TakeDraws()) {
    byFile[FileName(draw.effect.effect)] += 1;
  }
  EXPECT_EQ(byFile["Decal.fx"], 1);
  EXPECT_EQ(byFile["Particle.fx"], 1) << "the undrawn copy is not in the render map";
}

// Particle.fx with a technique of its own ahead of "Basic", and a spray of three
// particles, each drawn with the quad.
class ParticleRunTest : public EffectTest {
protected:
  ParticleRunTest() {
    for (plat::gfx::EffectDesc desc : tools::SampleEffects()) {
      if (desc.path == "Particle.fx") {
        desc.techniques.insert(desc.techniques.begin(), {"Glow", desc.techniques.front().passes});
        dir_.Write("resources/shaders/Particle.fx", tools::WriteEffectFile(desc));
      }
    }
    tools::EffectScript spray("particle");
    spray.Property("Duration", 100000).Property("Looped", 1);
    spray.Set("PARTICLE SPAWNER", "ParticleTypes", 1)
        .Set("PARTICLE SPAWNER", "MinParticles", 3)
        .Set("PARTICLE SPAWNER", "MaxParticles", 3);
    spray.Set("PARTICLE0", "Texture", kTexture)
        .Set("PARTICLE0", "MinLife", 10000)
        .Set("PARTICLE0", "MaxLife", 10000);
    WriteScript("TestParticle", spray);
    Start();
    TakeDraws();
  }
};

// A particle effect chooses "Basic" and binds the quad for its first particle, and the
// rest draw with them: whatever another draw chose or bound before it, in the same scene
// and on the same effect file, does not reach its draws.
TEST_F(ParticleRunTest, EachEffectChoosesItsTechniqueAndBindsItsQuadAfterOtherDraws) {
  const plat::gfx::test::Quad other(device.Get());
  const auto& quad =
      dynamic_cast<const CGPUMesh&>(*video.GetResource(library.QuadIndex(CEffectLibrary::Quad::Particle)));
  plat::gfx::GfxEffect* const file = ResolveEffect(video, quad.shaderIndex);
  ASSERT_NE(file, nullptr);
  CMatrix view;
  view.SetIdentity();
  IEffect* const first = library.CreateEffect(At(0, 0, 0), 0, 0);
  IEffect* const second = library.CreateEffect(At(5, 0, 0), 0, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  device->BeginScene();
  for (IEffect* const effect : {first, second}) {
    ASSERT_EQ(file->SetTechnique("Glow"), plat::gfx::GfxResult::Ok);
    device->SetVertexDeclaration(other.declaration.Get());
    device->SetStreamSource(0, other.vertices.Get(), 0, sizeof(plat::gfx::test::QuadVertex));
    device->SetIndices(other.indices.Get());
    effect->SetMatrices(view, view);
    effect->Render();
  }
  device->EndScene();
  const auto draws = TakeDraws();
  ASSERT_EQ(draws.size(), 6u);
  for (std::size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE("draw " + std::to_string(i));
    EXPECT_EQ(draws[i].effect.technique, "Basic");
    EXPECT_EQ(draws[i].declarationId, IdOf(library.Declaration()));
    EXPECT_EQ(draws[i].vertexBufferId, IdOf(quad.vertexBuffer.Get()));
    EXPECT_EQ(draws[i].stride, 32u);
    EXPECT_EQ(draws[i].indexBufferId, IdOf(quad.indexBuffer.Get()));
  }
}

} // namespace
} // namespace quill::test
