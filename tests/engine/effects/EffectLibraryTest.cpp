// The effect library: its twenty templates, the two quads and the declaration the
// renderer's start-up makes, the copies CreateEffect makes with their flags, and the
// templates given back when the renderer shuts down.
#include "support/engine/EffectFixture.h"

#include "engine/base/CMemoryPool.h"
#include "engine/effects/CBillboardTextureEffect.h"
#include "engine/effects/CFloorDecalEffect.h"
#include "engine/effects/CGeometryEffect.h"
#include "engine/effects/CMeshCarrier.h"
#include "engine/effects/CTestEffect.h"
#include "engine/effects/CThoughtBubbleEffect.h"
#include "engine/effects/EffectVertex.h"
#include "engine/render/CGPUMesh.h"
#include "platform/gfx/GfxMath.h"
#include "platform/gfx/headless/HeadlessBuffer.h"
#include "support/game/PoolUse.h"
#include "tools/effects/SampleEffectTree.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>

namespace quill::test {
namespace {

using EffectClass = CEffectLibrary::EffectClass;
using Quad = CEffectLibrary::Quad;

// Compared whole, title, text and buttons, against the list of recorded boxes; the tests expect a
// list holding just this one, so a second box fails them as surely as none.
const plat::MessageBoxRecord kTypeBox{"Error", "Error in effect script: invalid effect type",
                                      plat::kMessageBoxOk};

// Tells the class by dynamic_cast, so a type derived from the expected one passes too, and a null
// effect answers false. The return after the switch serves a value that is none of the
// enumerators.
bool IsOfClass(IEffect* effect, EffectClass effectClass) {
  switch (effectClass) {
  case EffectClass::Particle:
    return dynamic_cast<CTestEffect*>(effect) != nullptr;
  case EffectClass::Geometry:
    return dynamic_cast<CGeometryEffect*>(effect) != nullptr;
  case EffectClass::Decal:
    return dynamic_cast<CFloorDecalEffect*>(effect) != nullptr;
  case EffectClass::ThoughtBubble:
    return dynamic_cast<CThoughtBubbleEffect*>(effect) != nullptr;
  case EffectClass::Billboard:
    return dynamic_cast<CBillboardTextureEffect*>(effect) != nullptr;
  }
  return false;
}

class EffectLibraryTest : public EffectTest {
protected:
  // Has to run before Start, which reads the scripts while it loads the templates. A test that
  // needs a script of its own writes it over the sample afterwards, still before Start.
  void WriteSampleScripts() {
    for (const tools::SampleEffectScript& sample : tools::SampleEffectScripts()) {
      WriteScript(sample.name, sample.script);
    }
  }
  // Null when the resource at that index is not a CGPUMesh. It asks the library for the index on
  // each call, so it is of use only while the library still holds its quads; after a shutdown
  // QuadIndex answers -1.
  const CGPUMesh* QuadMesh(Quad quad) const {
    return dynamic_cast<const CGPUMesh*>(video.GetResource(library.QuadIndex(quad)));
  }
  // Compares pointers alone and never looks into the object, whereas Drawn below reads the
  // object's ID and therefore needs one that is still alive.
  bool Owned(const IGameObject* object) const {
    const auto& objects = registry.Objects();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
  }
  bool Drawn(const IGameObject* object) { return registry.StaticInstances().contains(object->GetID()); }
};

TEST_F(EffectLibraryTest, StartingTheRendererLoadsTheTwentyTemplatesInTableOrder) {
  WriteSampleScripts();
  Start();
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  // An ASSERT, since the loop below asks for each template by index and means nothing with a
  // shorter list.
  ASSERT_EQ(library.TemplateCount(), CEffectLibrary::kTemplateCount);
  EXPECT_EQ(library.Renderer(), &renderer);
  for (std::int32_t i = 0; i < CEffectLibrary::kTemplateCount; ++i) {
    // Row i of the table describes template i: its script, its class and its quad. The rest of the
    // loop holds the loaded effect against that row.
    const CEffectLibrary::TemplateInfo& info = CEffectLibrary::Table()[static_cast<std::size_t>(i)];
    SCOPED_TRACE(info.script);
    IEffect* const effect = library.Template(i);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(IsOfClass(effect, info.effectClass));
    const CRenderInstance* const instance = effect->GetRenderInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->ambient, (RenderColor{1, 1, 1, 1}));
    EXPECT_EQ(instance->diffuse, (RenderColor{0, 0, 0, 0}));
    EXPECT_TRUE(instance->customRender);
    EXPECT_TRUE(instance->translucent);
    EXPECT_TRUE(instance->visible);
    EXPECT_EQ(instance->owner, effect);
    EXPECT_EQ(instance->lock, nullptr) << "templates are never drawn or updated";
    EXPECT_EQ(instance->meshIndex, library.QuadIndex(info.quad));
    EXPECT_FALSE(registry.StaticInstances().contains(effect->GetID()));
  }
  // Both ends of the table are pinned by name, 0 and 19, because the loop above compares the
  // templates only with the table itself and would not notice a row that had moved.
  EXPECT_EQ(CEffectLibrary::ScriptPath(0), "../resources/scripts/TestParticle.effect");
  EXPECT_EQ(CEffectLibrary::ScriptPath(19), "../resources/scripts/SlotMachine.effect");
}

// No sample scripts are written here: the quads and the declaration come from Start itself, and
// the test does not look at the message boxes.
TEST_F(EffectLibraryTest, TheQuadsAreInMemoryMeshesOfFourCornersWithTheirEffectFiles) {
  Start();
  struct Expected {
    Quad quad;
    const char* shader;
    // The particle quad's corners all lie at the origin, so only the texture coordinates and the
    // corner number tell its four vertices apart; the decal's span -1 to 1 in x and y with z at 0.
    float corners[4][3];
  };
  const Expected cases[] = {
      {Quad::Particle, "../resources/shaders/Particle.fx", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {Quad::Decal, "../resources/shaders/Decal.fx", {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}},
  };
  ASSERT_LT(library.QuadIndex(Quad::Particle), library.QuadIndex(Quad::Decal))
      << "the particle quad is built first";
  for (const Expected& c : cases) {
    const CGPUMesh* const mesh = QuadMesh(c.quad);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(mesh->fileBacked);
    EXPECT_FALSE(mesh->generated);
    EXPECT_EQ(mesh->vertexCount, 4u);
    EXPECT_EQ(mesh->triangleCount, 2u);
    // One use, although many templates name the same quad: they refer to it by index and add
    // nothing to this count.
    EXPECT_EQ(mesh->useCount, 1);
    EXPECT_EQ(std::string(video.GetResource(mesh->shaderIndex)->FileName()), c.shader);
    auto* const vertices = dynamic_cast<plat::gfx::HeadlessVertexBuffer*>(mesh->vertexBuffer.Get());
    auto* const indices = dynamic_cast<plat::gfx::HeadlessIndexBuffer*>(mesh->indexBuffer.Get());
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    // Four vertices of 32 bytes each. The copies out of the store below rely on this size to stay
    // within it.
    ASSERT_EQ(vertices->Store().Bytes().size(), 128u);
    ASSERT_EQ(indices->IndexCount(), 6u);
    // Two triangles, 0-1-2 and 2-3-0, which share the diagonal from corner 0 to corner 2.
    const std::uint16_t order[6] = {0, 1, 2, 2, 3, 0};
    for (std::uint32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(indices->Index(i), order[i]);
    }
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int v = 0; v < 4; ++v) {
      EffectVertex vertex;
      // The store is plain bytes, so the vertex is copied out of it rather than read through a
      // cast pointer; vertex 2, for example, starts at byte 64.
      std::memcpy(&vertex, vertices->Store().Bytes().data() + v * sizeof vertex, sizeof vertex);
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(vertex.position[axis], c.corners[v][axis]) << "vertex " << v;
      }
      EXPECT_EQ(vertex.u, uv[v][0]);
      EXPECT_EQ(vertex.v, uv[v][1]);
      // The corner number is u + 2v, which is not the vertex's place in the buffer: vertices 0, 1,
      // 2 and 3 carry 0, 1, 3 and 2. Both fields that hold it must agree.
      EXPECT_EQ(vertex.corner, uv[v][0] + 2 * uv[v][1]);
      EXPECT_EQ(vertex.cornerAgain, vertex.corner);
      EXPECT_EQ(vertex.color, 0xFFFFFFFFu);
    }
  }
  ASSERT_NE(library.Declaration(), nullptr);
  const auto elements = library.Declaration()->GetElements();
  // The sizes must match before the comparison below, because std::equal is given no end for the
  // second range and would run past the layout if the declaration were longer.
  ASSERT_EQ(elements.size(), std::size(kEffectVertexLayout));
  EXPECT_TRUE(std::equal(elements.begin(), elements.end(), std::begin(kEffectVertexLayout)));
}

TEST_F(EffectLibraryTest, TheTypeIsComparedWithoutLetterCaseAndTheIndexChoosesTheClass) {
  WriteSampleScripts();
  // A decal script in capitals is a decal; a decal script where a particle belongs is
  // refused once, and the particle template keeps its constructor values.
  WriteScript("PuddingSplat",
              tools::EffectScript("DECAL").Property("Duration", 1500).Set("DECAL", "EndScale", 4));
  // The type is valid in itself but wrong for index 0, which wants a particle. The Duration is
  // there to show below that nothing of a refused script is taken over.
  WriteScript("TestParticle", tools::EffectScript("decal").Property("Duration", 1500));
  Start();
  EXPECT_EQ(plat::RecordedMessageBoxes(), std::vector<plat::MessageBoxRecord>{kTypeBox});

  auto* const splat = dynamic_cast<CFloorDecalEffect*>(library.Template(2));
  ASSERT_NE(splat, nullptr);
  // Scripts give durations in milliseconds and the effect keeps seconds: 1500 becomes 1.5.
  EXPECT_EQ(splat->Duration(), 1.5f);

  // The cast succeeds although the script says decal: the class was chosen by the index, and the
  // script's type can only be accepted or refused.
  auto* const particle = dynamic_cast<CTestEffect*>(library.Template(0));
  ASSERT_NE(particle, nullptr);
  // Still 0 and not 1.5, so the type is checked before any property is applied.
  EXPECT_EQ(particle->Duration(), 0.0f);
  EXPECT_EQ(particle->TypeCount(), 0u);
  EXPECT_TRUE(particle->Types().empty());
  EXPECT_TRUE(particle->Particles().empty());
}

// A script that cannot be read is one without keys: its type is "MISSING".
struct UnreadableCase {
  // Becomes part of the generated test's name, so it may hold only letters, digits and underscores
  // and must be unique within the suite.
  const char* name;
  const char* text; // null: no file at all
};

// GoogleTest finds this by argument-dependent lookup, which is why it stands in the namespace of
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const UnreadableCase& c, std::ostream* os) {
  *os << c.name;
}

class UnreadableScriptTest : public EffectLibraryTest,
                             public ::testing::WithParamInterface<UnreadableCase> {};

// All samples are written first and one is then spoiled, so the single box can only come from
// LaserDot, and the other templates must load without one.
TEST_P(UnreadableScriptTest, ShowsTheBoxOnceAndLeavesTheConstructorValues) {
  WriteSampleScripts();
  const std::filesystem::path laserDot = dir_.Path() / "resources/scripts/LaserDot.effect";
  // A null text and an empty one are different cases: null removes the file, while "" leaves a
  // file of zero length.
  if (GetParam().text == nullptr) {
    std::filesystem::remove(laserDot);
  } else {
    dir_.Write("resources/scripts/LaserDot.effect", GetParam().text);
  }
  Start();
  EXPECT_EQ(plat::RecordedMessageBoxes(), std::vector<plat::MessageBoxRecord>{kTypeBox});
  auto* const dot = dynamic_cast<CBillboardTextureEffect*>(library.Template(11));
  ASSERT_NE(dot, nullptr);
  // The "no_type" case does name a texture, so -1 here also shows that the sections of a script
  // without a type are not applied.
  EXPECT_EQ(dot->Texture(), -1);
  EXPECT_EQ(dot->Width(), 3.0f);
  EXPECT_EQ(dot->Height(), 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Scripts, UnreadableScriptTest,
                         ::testing::Values(UnreadableCase{"missing", nullptr}, UnreadableCase{"empty", ""},
                                           UnreadableCase{"no_type", "[BILLBOARD]\nTexture=dot.tga\n"},
                                           UnreadableCase{"not_ini", "\x01\x02 binary \xFF\n=\n["}),
                         [](const auto& info) { return std::string(info.param.name); });

// CreateEffect's flags: bit 0 keeps the effect the caller's, bit 1 keeps it undrawn.
struct FlagCase {
  const char* name;
  std::uint32_t flags;
  // Expected to be true when bit 0 of the flags is clear.
  bool owned;
  // Expected to be true when bit 1 of the flags is clear.
  bool drawn;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
  *os << c.name;
}

class CreateEffectFlagsTest : public EffectLibraryTest, public ::testing::WithParamInterface<FlagCase> {};

// Makes one copy for each combination of the two bits and looks for it in the registry's object
// list and in its render map separately, since each bit must act without touching the other.
TEST_P(CreateEffectFlagsTest, DecideOwnershipAndDrawing) {
  WriteSampleScripts();
  Start();
  IEffect* const effect = library.CreateEffect(At(1, 2, 3), 6, GetParam().flags);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(Owned(effect), GetParam().owned);
  EXPECT_EQ(Drawn(effect), GetParam().drawn);
  if (GetParam().drawn) {
    // The map must point at the effect's own instance and not at another copy of it, or later
    // changes to the effect would not show in what is drawn.
    EXPECT_EQ(registry.StaticInstances().at(effect->GetID()), effect->GetRenderInstance());
  }
  // Row 3 of the matrix holds the place, so m[3][1] is the y of At(1, 2, 3).
  EXPECT_EQ(effect->GetRenderInstance()->world.m[3][1], 2.0f);
  EXPECT_EQ(effect->GetRenderInstance()->owner, effect);
  // The registry will not destroy a copy it does not own, so the test does. The render entry goes
  // first, as it points into the effect. With flags 3 there is no entry to remove, and the call
  // must bear that.
  if (!GetParam().owned) {
    registry.RemoveRenderInstance(effect);
    PoolDelete(effect);
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, CreateEffectFlagsTest,
                         ::testing::Values(FlagCase{"none", 0, true, true},
                                           FlagCase{"caller_owns", 1, false, true},
                                           FlagCase{"not_drawn", 2, true, false},
                                           FlagCase{"caller_owns_not_drawn", 3, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectLibraryTest, TwoCopiesDifferOnlyInKeyColourAndLock) {
  WriteSampleScripts();
  Start();
  IEffect* const first = library.CreateEffect(At(4, 0, 4), 6, 0);
  IEffect* const second = library.CreateEffect(At(4, 0, 4), 6, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Taken by value, so that the two instances can be compared field by field as they were right
  // after creation.
  CRenderInstance a = *first->GetRenderInstance();
  CRenderInstance b = *second->GetRenderInstance();
  ASSERT_NE(a.lock, nullptr);
  ASSERT_NE(b.lock, nullptr);
  EXPECT_NE(a.lock, b.lock);
  EXPECT_NE(a.keyColor, b.keyColor);
  // Copies made one after the other get keys 0.001 apart. The comparison is exact, so it holds
  // only while the key is advanced by that same single float addition.
  EXPECT_EQ(b.keyColor, a.keyColor + 0.001f);
  EXPECT_EQ(a.meshIndex, b.meshIndex);
  EXPECT_EQ(a.meshIndex, library.QuadIndex(Quad::Decal));
  EXPECT_EQ(a.ambient, b.ambient);
  EXPECT_EQ(a.diffuse, b.diffuse);
  EXPECT_EQ(a.customRender, b.customRender);
  EXPECT_EQ(a.translucent, b.translucent);
  EXPECT_EQ(a.visible, b.visible);
  // Each instance names its own effect as owner, a further difference besides the key colour and
  // the lock.
  EXPECT_NE(a.owner, b.owner);
  // Bytewise, and so stricter than comparing floats: 0 and -0 would count as different.
  EXPECT_EQ(std::memcmp(&a.world, &b.world, sizeof a.world), 0);
}

class OutsideTheTableTest : public EffectLibraryTest, public ::testing::WithParamInterface<std::int32_t> {};

// Besides the null result, both registry containers must stay empty, so the index has to be
// refused before anything is registered.
TEST_P(OutsideTheTableTest, MakesNothing) {
  WriteSampleScripts();
  Start();
  EXPECT_EQ(library.CreateEffect(At(0, 0, 0), GetParam(), 0), nullptr);
  EXPECT_TRUE(registry.Objects().empty());
  EXPECT_TRUE(registry.StaticInstances().empty());
}

INSTANTIATE_TEST_SUITE_P(Indices, OutsideTheTableTest, ::testing::Values(-1, 20, 1000, INT32_MIN),
                         [](const auto& info) {
                           // A test name cannot contain a minus sign, so it is spelled out. The
                           // value is widened to 64 bits before it is negated because the negative
                           // of INT32_MIN does not fit in 32: it yields "minus_2147483648".
                           return info.param < 0
                                      ? "minus_" + std::to_string(-static_cast<std::int64_t>(info.param))
                                      : std::to_string(info.param);
                         });

// The particle script sets a minimum of 3 and a maximum of 5, and the numbers below follow from
// it: 3 particles alive after loading, in 5 slots. The velocity range is random, so equal
// velocities in copy and template mean the values were copied and not rolled again.
TEST_F(EffectLibraryTest, EachCopyStartsWithTheTemplatesParticlesAndRunsThemApart) {
  WriteSampleScripts();
  tools::EffectScript sparks("particle");
  sparks.Property("Duration", 1000).Property("Looped", 1);
  sparks.Set("PARTICLE SPAWNER", "ParticleTypes", 1).Set("PARTICLE SPAWNER", "MinParticles", 3);
  sparks.Set("PARTICLE SPAWNER", "MaxParticles", 5).Set("PARTICLE SPAWNER", "SpawnRate", 1000);
  sparks.Set("PARTICLE0", "VelocityMinX", -10).Set("PARTICLE0", "VelocityMaxX", 10);
  sparks.Set("PARTICLE0", "MinLife", 2000).Set("PARTICLE0", "MaxLife", 3000);
  WriteScript("TestParticle", sparks);
  Start();
  auto* const source = dynamic_cast<CTestEffect*>(library.Template(0));
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->LiveCount(), 3u);

  auto* const first = dynamic_cast<CTestEffect*>(library.CreateEffect(At(0, 0, 0), 0, 0));
  auto* const second = dynamic_cast<CTestEffect*>(library.CreateEffect(At(5, 0, 0), 0, 0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (const CTestEffect* copy : {first, second}) {
    EXPECT_EQ(copy->LiveCount(), 3u);
    ASSERT_EQ(copy->Particles().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(copy->Particles()[i].alive, source->Particles()[i].alive);
      EXPECT_EQ(copy->Particles()[i].velocity[0], source->Particles()[i].velocity[0]);
    }
    // The spawn count comes over with the particles. If it began at 0, the copy would not know of
    // the three it already has.
    EXPECT_EQ(copy->Types()[0].spawned, 3.0f);
    EXPECT_EQ(copy->Elapsed(), 0.0f);
  }
  // Only the first copy is advanced; the second and the template are left alone, so that any
  // particle storage they shared would show.
  first->Update(0.5f);
  EXPECT_NE(first->Particles()[0].world.m[3][0], second->Particles()[0].world.m[3][0]);
  // The copies start 5 apart on x, so this is the check that the second stood still: its particle
  // is exactly 5 from that of the template, which was never updated.
  EXPECT_EQ(second->Particles()[0].world.m[3][0], source->Particles()[0].world.m[3][0] + 5.0f);
}

// A poof: every particle it shows was spawned by the template's Load, none by the copy.
TEST_F(EffectLibraryTest, ACopysFirstParticlesStandWhereTheCopyWasMade) {
  WriteSampleScripts();
  tools::EffectScript poof("particle");
  poof.Property("Duration", 700);
  poof.Set("PARTICLE SPAWNER", "ParticleTypes", 1).Set("PARTICLE SPAWNER", "SyncLifetimes", 1);
  // Minimum and maximum are both 4, so loading fills all the slots and leaves none for the copy to
  // spawn.
  poof.Set("PARTICLE SPAWNER", "MinParticles", 4).Set("PARTICLE SPAWNER", "MaxParticles", 4);
  poof.Set("PARTICLE0", "SpawnOffsetMinX", -3).Set("PARTICLE0", "SpawnOffsetMaxX", 3);
  poof.Set("PARTICLE0", "SpawnOffsetMinY", 0).Set("PARTICLE0", "SpawnOffsetMaxY", 6);
  poof.Set("PARTICLE0", "MinLife", 600).Set("PARTICLE0", "MaxLife", 700);
  WriteScript("DeathPoof", poof);
  Start();
  constexpr std::int32_t kDeathPoof = 17;
  const auto* const source = dynamic_cast<const CTestEffect*>(library.Template(kDeathPoof));
  ASSERT_NE(source, nullptr);
  CMatrix at = At(40, 2, -25);
  // The rotation is written into the same matrix, so the place is set again after it. The turn
  // makes the copy's first three rows differ from an unrotated matrix, which the row check below
  // needs to mean anything.
  plat::gfx::MatrixRotationY(&at, 0.5f);
  at.m[3][0] = 40;
  at.m[3][1] = 2;
  at.m[3][2] = -25;
  const auto* const poofed = dynamic_cast<const CTestEffect*>(library.CreateEffect(at, kDeathPoof, 0));
  ASSERT_NE(poofed, nullptr);
  ASSERT_EQ(poofed->Particles().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const Particle& made = poofed->Particles()[i];
    const Particle& loaded = source->Particles()[i];
    ASSERT_TRUE(made.alive);
    // Its spawn offset from the copy's place, in the copy's frame, as a spawn of the
    // copy itself would have it.
    EXPECT_EQ(made.world.m[3][0], 40.0f + loaded.world.m[3][0]) << "particle " << i;
    // The offset is added along the world axes, and the copy's turn does not rotate it: a particle
    // loaded at y 4 stands at 6.
    EXPECT_EQ(made.world.m[3][1], 2.0f + loaded.world.m[3][1]) << "particle " << i;
    EXPECT_EQ(made.world.m[3][2], -25.0f + loaded.world.m[3][2]) << "particle " << i;
    // The first three rows are taken from the copy's matrix unchanged; only row 3, the place,
    // differs from particle to particle.
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(made.world.m[row][column], at.m[row][column]) << "particle " << i;
      }
    }
    EXPECT_EQ(made.lifetime, loaded.lifetime);
  }
}

TEST_F(EffectLibraryTest, ShuttingTheRendererDownGivesTheTemplatesBack) {
  WriteSampleScripts();
  Start();
  // Read before the shutdown, since the library answers -1 afterwards and the mesh could no longer
  // be found through it.
  const std::int32_t particleQuad = library.QuadIndex(Quad::Particle);
  renderer.Shutdown();
  EXPECT_EQ(library.TemplateCount(), 0);
  EXPECT_EQ(library.Renderer(), nullptr);
  EXPECT_EQ(library.Declaration(), nullptr);
  EXPECT_EQ(library.QuadIndex(Quad::Particle), -1);
  // The resource entry outlives the shutdown and can still be looked up by its old index; what has
  // been released is the vertex buffer inside it.
  const auto* const quad = dynamic_cast<const CGPUMesh*>(video.GetResource(particleQuad));
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->vertexBuffer.Get(), nullptr);
  // Index 0 is within the table, yet there is no template left to copy, so the request must come
  // back null.
  EXPECT_EQ(library.CreateEffect(At(0, 0, 0), 0, 0), nullptr);
}

// A second Start must replace the templates and not append to them: the count stays at twenty, not
// forty.
TEST_F(EffectLibraryTest, StartingAgainLoadsTheTemplatesAfresh) {
  WriteSampleScripts();
  Start();
  Start();
  EXPECT_EQ(library.TemplateCount(), CEffectLibrary::kTemplateCount);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST_F(EffectLibraryTest, AnEffectStandsWhereItsRenderInstanceIs) {
  WriteSampleScripts();
  Start();
  IEffect* const effect = library.CreateEffect(At(1.5f, -2.0f, 7.0f), 11, 0);
  ASSERT_NE(effect, nullptr);
  // All three coordinates can be represented exactly as floats, so exact comparison is right here.
  const CVector3 at = effect->GetPosition();
  EXPECT_EQ(at.x, 1.5f);
  EXPECT_EQ(at.y, -2.0f);
  EXPECT_EQ(at.z, 7.0f);
}

// A timed effect that reaches its duration ends: out of the render map, and destroyed
// by the registry when the registry owns it.
struct EndCase {
  const char* name;
  std::int32_t templateIndex;
  // Replaces the sample script of the template at templateIndex, so its type must be the one the
  // table expects at that index.
  tools::EffectScript script;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class TimedEffectEndTest : public EffectLibraryTest,
                           public ::testing::WithParamInterface<std::tuple<EndCase, std::uint32_t>> {};

// Each script lasts 100 ms. The first update brings the effect to 0.05 s, where it must still be
// drawn; the second brings it to 0.15 s, past the end.
TEST_P(TimedEffectEndTest, LeavesTheRenderMapAndTheRegistry) {
  const auto& [c, flags] = GetParam();
  WriteSampleScripts();
  WriteScript(CEffectLibrary::Table()[static_cast<std::size_t>(c.templateIndex)].script, c.script);
  Start();
  IEffect* const effect = library.CreateEffect(At(0, 0, 0), c.templateIndex, flags);
  ASSERT_NE(effect, nullptr);
  // Kept because the second update may destroy the effect, after which its ID can no longer be
  // read from it.
  const std::uint32_t id = effect->GetID();
  effect->Update(0.05f);
  EXPECT_TRUE(registry.StaticInstances().contains(id)) << "still running";
  effect->Update(0.1f);
  EXPECT_FALSE(registry.StaticInstances().contains(id));
  if ((flags & CEffectLibrary::kCallerOwns) == 0) {
    // The copy was the only object in the list, as templates are not registered, so an empty list
    // means it is gone. From here on the pointer must not be used.
    EXPECT_TRUE(registry.Objects().empty()) << "destroyed by the registry";
  } else {
    // Its creator destroys it; it has taken nothing it would keep.
    effect->Update(0.1f);
    PoolDelete(effect);
  }
}

// Three effect classes times two kinds of ownership, six tests in all. The name joins both parts,
// since the class name alone would occur twice.
INSTANTIATE_TEST_SUITE_P(
    Classes, TimedEffectEndTest,
    ::testing::Combine(
        ::testing::Values(
            EndCase{"particle", 0,
                    tools::EffectScript("particle")
                        .Property("Duration", 100)
                        .Set("PARTICLE SPAWNER", "ParticleTypes", 1)},
            EndCase{"geometry", 12,
                    tools::EffectScript("geometry").Property("Duration", 100).Property("Looped", 0)},
            EndCase{"decal", 2, tools::EffectScript("decal").Property("Duration", 100)}),
        ::testing::Values(0u, CEffectLibrary::kCallerOwns)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == 0 ? "_registry_owns" : "_caller_owns");
    });

// The registry's list and render map take their room from the game's pool as well. At
// every room a nearly full pool leaves, with the list full so that one more object makes
// it grow, a copy is made whole (owned and drawn as its flags say) or not at all: nothing
// raises out of CreateEffect into the actor that asked, and a refused copy leaves
// nothing taken behind it.
class CreateEffectInAFullPoolTest : public EffectLibraryTest,
                                    public ::testing::WithParamInterface<FlagCase> {};

// Tries 513 sizes of free room, from 0 to 4096 bytes in steps of 8, so that the allocations a copy
// needs are refused at different points along the way.
TEST_P(CreateEffectInAFullPoolTest, MakesTheCopyWholeOrNotAtAll) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  const FlagCase& c = GetParam();
  WriteSampleScripts();
  Start();
  bool refused = false;
  bool made = false;
  for (std::uint32_t room = 0; room <= 4096; room += 8) {
    SCOPED_TRACE("room " + std::to_string(room));
    // Refilled on every round, because destroying an owned copy or a list that grew leaves spare
    // capacity. The test for an empty list is needed as well: with size and capacity both 0 the
    // second condition alone would add nothing.
    while (registry.Objects().empty() || registry.Objects().size() < registry.Objects().capacity()) {
      registry.AddObject(PoolNew<CMeshCarrier>());
    }
    const std::size_t objects = registry.Objects().size();
    const std::size_t drawn = registry.StaticInstances().size();
    // Taken after the carriers are added and before the filler takes its blocks, so it counts just
    // what must remain if the copy is refused.
    const auto before = PoolBlocksInUse();
    IEffect* effect = nullptr;
    {
      // Lives only for this one call. It has given its blocks back by the time the blocks are
      // counted and the next round adds its carriers.
      const PoolWithRoom filler(room);
      ASSERT_NO_THROW(effect = library.CreateEffect(At(0, 0, 0), 6, c.flags));
    }
    if (effect == nullptr) {
      refused = true;
      EXPECT_EQ(registry.Objects().size(), objects);
      EXPECT_EQ(registry.StaticInstances().size(), drawn);
      // Counted in blocks: the list may have grown before the map refused the copy's
      // entry, into a block that stays one block, while its bytes hang on which free block
      // served it (one too small to split is handed out whole).
      EXPECT_EQ(PoolBlocksInUse(), *before) << "nothing of the refused copy stays taken";
      continue;
    }
    made = true;
    EXPECT_EQ(Owned(effect), c.owned);
    EXPECT_EQ(Drawn(effect), c.drawn);
    // The render entry is removed before the effect is destroyed, by whichever owner, so that the
    // map never points into freed memory. The next round then starts without this copy.
    registry.RemoveRenderInstance(effect);
    if (c.owned) {
      registry.DestroyObject(effect);
    } else {
      PoolDelete(effect);
    }
  }
  // Both outcomes must have occurred at least once; otherwise the range of rooms missed the border
  // and half the checks in the loop never ran.
  EXPECT_TRUE(refused) << "some room is too little for a copy";
  EXPECT_TRUE(made) << "some room is enough for one";
  // Looks at the pool's own structure after all the refusals and frees, which the block counts
  // alone would not show to be intact.
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

// Each case leaves at least one container that can fail to grow: both with flags 0, only the
// render map with 1, only the object list with 2.
INSTANTIATE_TEST_SUITE_P(Flags, CreateEffectInAFullPoolTest,
                         ::testing::Values(FlagCase{"none", 0, true, true},
                                           FlagCase{"caller_owns", 1, false, true},
                                           FlagCase{"not_drawn", 2, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
