// The particle spawner: what its script gives each particle over its life, when it
// spawns, which type it picks, where gun-bound spawns start, and the scripts it refuses.
#include "support/engine/EffectFixture.h"

#include "engine/effects/CTestEffect.h"

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {
namespace {

// The tests override keys by section: the spawner's own keys go under the first name, the keys of
// its first particle type under the second. A second type is spelled out as "PARTICLE1" where a
// test needs one.
constexpr const char* kSpawner = "PARTICLE SPAWNER";
constexpr const char* kType = "PARTICLE0";

using Keys = std::vector<std::pair<std::string, std::int64_t>>;

// One looped spawner of one particle type, a single slot already filled at Load and a
// lifetime of exactly one second; `spawner` and `type` override its keys.
tools::EffectScript OneParticle(const Keys& spawner = {}, const Keys& type = {}) {
  // The cycle runs for 100 s, far longer than the updates in these tests add up to, so it does not
  // start over under a test unless that test sets a shorter "Duration".
  tools::EffectScript script("particle");
  script.Property("Duration", 100000).Property("Looped", 1);
  script.Set(kSpawner, "ParticleTypes", 1).Set(kSpawner, "MinParticles", 1).Set(kSpawner, "MaxParticles", 1);
  script.Set(kType, "MinLife", 1000).Set(kType, "MaxLife", 1000);
  // The overrides are written after the defaults because the last value set for a key is the one
  // that counts. {"MinParticles", 0} here undoes the 1 above and leaves the pool empty at Load.
  for (const auto& [key, value] : spawner) {
    script.Set(kSpawner, key, value);
  }
  for (const auto& [key, value] : type) {
    script.Set(kType, key, value);
  }
  return script;
}

// Counts the alive flags slot by slot, independently of the effect's own LiveCount(), so that a
// test can hold one against the other.
std::uint32_t Alive(const CTestEffect& effect) {
  std::uint32_t alive = 0;
  for (const Particle& p : effect.Particles()) {
    alive += p.alive ? 1 : 0;
  }
  return alive;
}

class ParticleEffectTest : public EffectTest {};

// How a particle looks over its life: its size from the three sizes, its colour and its
// turn, at the age the updates bring it to.
struct LifeCase {
  const char* name;
  Keys type;
  // Seconds, whereas the script's lifetimes are in milliseconds. With the one-second life from
  // OneParticle it is also the fraction of the life that has passed.
  float age;
  // In world units, while the script gives thousandths: "Size" 2000 is expected as 2.0.
  float size;
  float alpha;
  float rotationDegrees;
};

// GoogleTest finds this overload through the argument's namespace and prints the case by name in a
// failure message, not as raw bytes.
void PrintTo(const LifeCase& c, std::ostream* os) {
  *os << c.name;
}

class ParticleLifeTest : public ParticleEffectTest, public ::testing::WithParamInterface<LifeCase> {};

TEST_P(ParticleLifeTest, FollowsItsAge) {
  const LifeCase& c = GetParam();
  auto effect = Loaded<CTestEffect>(OneParticle({}, c.type));
  ASSERT_EQ(Alive(*effect), 1u);
  // A reference into the pool, taken before the update and read after it. This relies on an update
  // changing the slots in place and never reallocating them.
  const Particle& p = effect->Particles()[0];
  // Age 0 skips the update altogether, so those cases check the look that the spawn itself gives
  // the particle during Load.
  if (c.age > 0.0f) {
    effect->Update(c.age);
  }
  ASSERT_TRUE(p.alive);
  EXPECT_FLOAT_EQ(p.width, c.size);
  EXPECT_EQ(p.height, p.width);
  EXPECT_FLOAT_EQ(p.color.a, c.alpha);
  // The script's angles are in degrees and the particle's rotation is in radians, so the expected
  // value is converted here.
  EXPECT_NEAR(p.rotation, c.rotationDegrees * 0.01745329238474369, 1e-6);
}

// Each half of the life has its own size run. For 1, 3, 1 at age 0.25 the first half is half done:
// 1 + (3 - 1) * 0.5 = 2. At 0.75 the second half is: 3 + (1 - 3) * 0.5 = 2. Colour and turn run
// once over the whole life, so alpha from 1 to 0 is 0.75 at a quarter.
INSTANTIATE_TEST_SUITE_P(
    Ages, ParticleLifeTest,
    ::testing::Values(
        // "EndSize" and "MidSize" 0 keep the size for the whole life.
        LifeCase{"one_size_at_birth", {{"Size", 2000}}, 0.0f, 2.0f, 1.0f, 0.0f},
        LifeCase{"one_size_at_a_quarter", {{"Size", 2000}}, 0.25f, 2.0f, 1.0f, 0.0f},
        LifeCase{"one_size_at_three_quarters", {{"Size", 2000}}, 0.75f, 2.0f, 1.0f, 0.0f},
        // Without a middle size it lies halfway between the two ends.
        LifeCase{"half_way_size", {{"Size", 1000}, {"EndSize", 3000}}, 0.5f, 2.0f, 1.0f, 0.0f},
        LifeCase{"towards_the_middle",
                 {{"Size", 1000}, {"MidSize", 3000}, {"EndSize", 1000}},
                 0.25f,
                 2.0f,
                 1.0f,
                 0.0f},
        LifeCase{"from_the_middle",
                 {{"Size", 1000}, {"MidSize", 3000}, {"EndSize", 1000}},
                 0.75f,
                 2.0f,
                 1.0f,
                 0.0f},
        // Colour components past 255 read as 255.
        LifeCase{"alpha_past_255", {{"StartA", 400}, {"EndA", 400}}, 0.5f, 1.0f, 1.0f, 0.0f},
        LifeCase{"fading", {{"StartA", 255}, {"EndA", 0}}, 0.25f, 1.0f, 0.75f, 0.0f},
        // Without random rotation the turn runs from start to end with its sign kept.
        LifeCase{"turning", {{"StartRot", 0}, {"EndRot", 90}}, 0.5f, 1.0f, 1.0f, 45.0f},
        LifeCase{"negative_turn", {{"StartRot", -40}, {"EndRot", 0}}, 0.5f, 1.0f, 1.0f, -20.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParticleEffectTest, AParticleWithoutLifetimeIsAtItsEndAndDiesOnTheFirstUpdateOfAnyTime) {
  auto effect = Loaded<CTestEffect>(OneParticle({}, {{"MinLife", 0}, {"MaxLife", 0}, {"EndA", 0}}));
  const Particle& p = effect->Particles()[0];
  // An update of no time leaves the age at 0, which is not past a lifetime of 0, so the particle
  // lives on but already shows its end alpha.
  effect->Update(0.0f);
  ASSERT_TRUE(p.alive);
  EXPECT_EQ(p.color.a, 0.0f) << "at its end, not half-way through a division by zero";
  // The pool of one was full when this update began, so the dead slot is not refilled at once and
  // the death stays visible.
  effect->Update(0.01f);
  EXPECT_FALSE(p.alive);
}

TEST_F(ParticleEffectTest, VelocityTakesTheAccelerationBeforeThePositionMoves) {
  auto effect = Loaded<CTestEffect>(OneParticle(
      {},
      {{"VelocityMinY", 10}, {"VelocityMaxY", 10}, {"AccelerationMinY", -10}, {"AccelerationMaxY", -10}}));
  // The velocity becomes 10 - 10 * 0.5 = 5 first, and the position then moves by 5 * 0.5 = 2.5.
  // Moving before accelerating would give 5.
  effect->Update(0.5f);
  const Particle& p = effect->Particles()[0];
  EXPECT_FLOAT_EQ(p.velocity[1], 5.0f);
  EXPECT_FLOAT_EQ(p.world.m[3][1], 2.5f);
}

// Replays the generator by hand to pin the order of the draws: type, x, y, z offset, lifetime,
// then x velocity. Adding, dropping or moving a draw in the spawn shifts the values after it and
// breaks the exact comparisons below.
TEST_F(ParticleEffectTest, SpawnsDrawFromTheGeneratorTheClockSeeded) {
  const Keys ranges = {{"SpawnOffsetMinX", -4}, {"SpawnOffsetMaxX", 4}, {"SpawnOffsetMinY", 0},
                       {"SpawnOffsetMaxY", 10}, {"SpawnOffsetMinZ", 2}, {"SpawnOffsetMaxZ", 2},
                       {"MinLife", 500},        {"MaxLife", 1500},      {"VelocityMinX", -3},
                       {"VelocityMaxX", 3}};
  auto effect = Loaded<CTestEffect>(OneParticle({}, ranges));
  // The same draws again: a + (b - a) * Rand() / 32767, in the order of the spawn. The
  // type is the first draw: its counts (0 and 0) leave it to chance among one.
  plat::SRand(static_cast<std::uint32_t>(kSeed));
  // Throws away the draw that the spawn spends on picking the type.
  plat::Rand();
  const auto between = [](float a, float b) {
    // The arithmetic is done in double and narrowed once at the end. The results are compared with
    // EXPECT_EQ, so rounding at another point could fail the test.
    return static_cast<float>(a + (b - a) * (plat::Rand() / 32767.0));
  };
  const float x = between(-4, 4);
  const float y = between(0, 10);
  // Both ends are 2, so the result is fixed, but the call still uses up a draw. Without it the
  // lifetime would be compared with the wrong random value.
  const float z = between(2, 2);
  const float life = between(0.5f, 1.5f);
  const float vx = between(-3, 3);
  const Particle& p = effect->Particles()[0];
  EXPECT_EQ(p.world.m[3][0], 0.0f + x);
  EXPECT_EQ(p.world.m[3][1], 0.0f + y);
  EXPECT_EQ(p.world.m[3][2], 0.0f + z);
  EXPECT_EQ(p.lifetime, life);
  EXPECT_EQ(p.velocity[0], vx);

  // Loaded again on the same second, it spawns the same; a second later, not.
  auto again = Loaded<CTestEffect>(OneParticle({}, ranges));
  // The clock has not moved between the two loads, so the second load seeds the generator alike
  // even though the draws above have advanced it.
  EXPECT_EQ(again->Particles()[0].world.m[3][0], p.world.m[3][0]);
  clock_.SetUnixTime(kSeed + 1);
  auto later = Loaded<CTestEffect>(OneParticle({}, ranges));
  EXPECT_NE(later->Particles()[0].lifetime, p.lifetime);
}

// How many particles an update spawns into an empty pool of five.
struct SpawnCase {
  const char* name;
  Keys spawner;
  // The time steps in seconds, one Update call for each.
  std::vector<float> updates;
  std::uint32_t alive;
};

void PrintTo(const SpawnCase& c, std::ostream* os) {
  *os << c.name;
}

class ParticleSpawnTest : public ParticleEffectTest, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(ParticleSpawnTest, SpawnsAsTheRateAndSynchronisationSay) {
  Keys spawner = {{"MinParticles", 0}, {"MaxParticles", 5}};
  // Appended last so that a case's keys win over the two defaults above.
  spawner.insert(spawner.end(), GetParam().spawner.begin(), GetParam().spawner.end());
  // A life of 10 s outlasts the updates of each case, so no particle dies and the number alive
  // equals the number spawned.
  auto effect = Loaded<CTestEffect>(OneParticle(spawner, {{"MinLife", 10000}, {"MaxLife", 10000}}));
  ASSERT_EQ(Alive(*effect), 0u);
  for (const float dt : GetParam().updates) {
    effect->Update(dt);
  }
  // Three separate tallies must agree: the alive flags, the effect's live count and the type's own
  // count, which is kept as a float.
  EXPECT_EQ(Alive(*effect), GetParam().alive);
  EXPECT_EQ(effect->LiveCount(), GetParam().alive);
  EXPECT_EQ(effect->Types()[0].spawned, static_cast<float>(GetParam().alive));
}

INSTANTIATE_TEST_SUITE_P(
    Spawns, ParticleSpawnTest,
    ::testing::Values(
        // "SpawnRate" 0 with room in the pool: one particle every update, however many
        // slots are free.
        SpawnCase{"rate_zero_one_update", {{"SpawnRate", 0}}, {0.01f}, 1},
        SpawnCase{"rate_zero_three_updates", {{"SpawnRate", 0}}, {0.01f, 0.01f, 0.01f}, 3},
        SpawnCase{"rate_zero_until_full", {{"SpawnRate", 0}}, std::vector<float>(8, 0.01f), 5},
        // Synchronised lifetimes refill every free slot in the one update.
        SpawnCase{"synchronised_refill", {{"SpawnRate", 0}, {"SyncLifetimes", 1}}, {0.01f}, 5},
        // A rate of 100 ms spawns on the update that brings the timer to it.
        SpawnCase{"rate_before_due", {{"SpawnRate", 100}}, {0.05f}, 0},
        SpawnCase{"rate_due", {{"SpawnRate", 100}}, {0.05f, 0.05f}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The minimum overrides a rate of 100 s. The first update starts with 2 alive, so nothing is due,
// and both particles die. The next two start with 0 and 1 alive and spawn one each; the last
// starts with 2 and spawns none.
TEST_F(ParticleEffectTest, BelowTheMinimumAParticleIsDueWhateverTheRate) {
  auto effect =
      Loaded<CTestEffect>(OneParticle({{"MinParticles", 2}, {"MaxParticles", 5}, {"SpawnRate", 100000}},
                                      {{"MinLife", 100}, {"MaxLife", 100}}));
  ASSERT_EQ(Alive(*effect), 2u);
  effect->Update(0.2f); // both die; the pool held its minimum when the update began
  EXPECT_EQ(Alive(*effect), 0u);
  effect->Update(0.01f);
  EXPECT_EQ(Alive(*effect), 1u);
  effect->Update(0.01f);
  effect->Update(0.01f);
  EXPECT_EQ(Alive(*effect), 2u) << "the minimum, and no more";
}

// One of two slots is filled at Load, so there is room and a spawn is due when the update begins.
// Ageing comes before spawning: slot 0 dies, and the spawn then takes it as the first free slot.
// The live count and the type's count each go down for the death and up again for the spawn,
// ending at 1.
TEST_F(ParticleEffectTest, ASlotFreedByADeathIsRefilledInTheSameUpdate) {
  auto effect = Loaded<CTestEffect>(
      OneParticle({{"MaxParticles", 2}, {"SpawnRate", 0}}, {{"MinLife", 100}, {"MaxLife", 100}}));
  ASSERT_TRUE(effect->Particles()[0].alive);
  effect->Update(0.2f);
  EXPECT_TRUE(effect->Particles()[0].alive) << "refilled";
  EXPECT_EQ(effect->Particles()[0].age, 0.0f);
  EXPECT_FALSE(effect->Particles()[1].alive) << "one spawn per update";
  EXPECT_EQ(effect->LiveCount(), 1u);
  EXPECT_EQ(effect->Types()[0].spawned, 1.0f);
}

// The counterpart of the refill test above: with a single slot the pool has no room at the start
// of the update, and a death later in that update does not make a spawn due until the next one.
TEST_F(ParticleEffectTest, AFullPoolSpawnsNothingAndItsTimerWaits) {
  auto effect = Loaded<CTestEffect>(OneParticle({{"SpawnRate", 0}}, {{"MinLife", 100}, {"MaxLife", 100}}));
  effect->Update(0.2f);
  EXPECT_FALSE(effect->Particles()[0].alive) << "no spawn was due when the update began";
  effect->Update(0.01f);
  EXPECT_TRUE(effect->Particles()[0].alive);
}

TEST_F(ParticleEffectTest, MoreMinimumThanSlotsFillsEverySlotAndCountsTheMinimum) {
  auto effect = Loaded<CTestEffect>(OneParticle({{"MinParticles", 5}, {"MaxParticles", 2}}));
  EXPECT_EQ(Alive(*effect), 2u);
  // The live count comes from the script's minimum of 5, not from the 2 slots that were filled.
  EXPECT_EQ(effect->LiveCount(), 5u);
}

TEST_F(ParticleEffectTest, PickTypeFillsMinimumsThenMaximumsThenPicksAtRandom) {
  // A spawner minimum of 0 keeps Load from picking types, so both types' counts start at 0 for the
  // picks below.
  tools::EffectScript script = OneParticle({{"ParticleTypes", 2}, {"MinParticles", 0}});
  script.Set("PARTICLE0", "MinParticles", 1).Set("PARTICLE0", "MaxParticles", 2);
  script.Set("PARTICLE1", "MinParticles", 1).Set("PARTICLE1", "MaxParticles", 1);
  auto effect = Loaded<CTestEffect>(script);
  // Type 0 is short of its minimum, then type 1 is. With both minimums met, type 0 still has room
  // below its maximum of 2 and is picked again.
  EXPECT_EQ(effect->PickType(), 0u);
  EXPECT_EQ(effect->PickType(), 1u);
  EXPECT_EQ(effect->PickType(), 0u);
  // Both types are now at their maximum, so the next pick is random. Seeding twice with the same
  // value lets the test make that draw first and the effect repeat it.
  plat::SRand(99);
  const std::uint32_t expected = static_cast<std::uint32_t>(plat::Rand()) % 2;
  plat::SRand(99);
  EXPECT_EQ(effect->PickType(), expected);
  // PickType itself raises the count of the type it returns, so four picks add up to 4 without a
  // single particle spawned.
  EXPECT_EQ(effect->Types()[0].spawned + effect->Types()[1].spawned, 4.0f);
}

TEST_F(ParticleEffectTest, WithoutTypesNothingSpawnsAndNoRandomTypeIsTaken) {
  auto effect =
      Loaded<CTestEffect>(OneParticle({{"ParticleTypes", 0}, {"MinParticles", 3}, {"MaxParticles", 5}}));
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  EXPECT_EQ(effect->TypeCount(), 0u);
  EXPECT_EQ(effect->Particles().size(), 5u);
  EXPECT_EQ(Alive(*effect), 0u);
  // Notes the first value after the seed and then seeds again. If PickType or an update drew even
  // once, the Rand() at the end would return a later value.
  plat::SRand(5);
  const int next = plat::Rand();
  plat::SRand(5);
  // With no types there is nothing to take a remainder by, so the result is 0 without a draw.
  EXPECT_EQ(effect->PickType(), 0u);
  for (int i = 0; i < 4; ++i) {
    effect->Update(0.5f);
  }
  EXPECT_EQ(Alive(*effect), 0u);
  EXPECT_EQ(plat::Rand(), next) << "no random value was drawn";
}

// Counts no pool can hold are refused before anything is allocated.
struct CountCase {
  const char* name;
  // Names both the script key to spoil and the key that the error message must mention.
  const char* key;
  // Kept as text so that the script holds the number just as written, including values beyond a
  // signed 32-bit integer.
  const char* value;
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.name;
}

class ParticleCountTest : public ParticleEffectTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ParticleCountTest, FailsTheLoadAndKeepsTheConstructorValues) {
  tools::EffectScript script = OneParticle();
  script.Set(kSpawner, GetParam().key, GetParam().value);
  auto effect = Loaded<CTestEffect>(script);
  EXPECT_EQ(
      plat::RecordedMessageBoxes(),
      (std::vector<plat::MessageBoxRecord>{
          {"Error", std::string("Error in effect script: ") + GetParam().key + " is more than memory holds",
           plat::kMessageBoxOk}}));
  // The script asks for 100 s and a loop, yet neither shows: a refused load must leave the effect
  // as constructed, not half filled.
  EXPECT_EQ(effect->Duration(), 0.0f);
  EXPECT_FALSE(effect->Looped());
  EXPECT_EQ(effect->TypeCount(), 0u);
  EXPECT_EQ(effect->MaxParticles(), 0u);
  EXPECT_TRUE(effect->Types().empty());
  EXPECT_TRUE(effect->Particles().empty());
  // Nothing is checked afterwards; an update of a refused effect, with no types, no slots and no
  // duration, just has to return.
  effect->Update(0.1f);
}

INSTANTIATE_TEST_SUITE_P(Counts, ParticleCountTest,
                         ::testing::Values(CountCase{"max_particles_in_billions", "MaxParticles",
                                                     "2000000000"},
                                           CountCase{"max_particles_negative", "MaxParticles", "-1"},
                                           CountCase{"types_in_billions", "ParticleTypes", "3000000000"},
                                           CountCase{"types_negative", "ParticleTypes", "-5"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a gun-bound effect spawns: at the hero's gun when there is one, else at its own
// world matrix.
struct GunCase {
  const char* name;
  bool world;
  bool hero;
  bool gun;
  float x;
};

void PrintTo(const GunCase& c, std::ostream* os) {
  *os << c.name;
}

class GunBoundTest : public ParticleEffectTest, public ::testing::WithParamInterface<GunCase> {};

// The hero stands at 50, the gun at 20 and the effect at -3, so the particle's x tells which
// matrix the spawn used. A hero without a gun gives -3, not 50: the hero's own position is no
// fallback.
TEST_P(GunBoundTest, SpawnsAtTheGunOrAtItsOwnMatrix) {
  const GunCase& c = GetParam();
  // Starts from a copy of the installed services, so that a case without a world changes that one
  // entry and keeps the rest.
  GameServices services = GameServices::Installed();
  if (!c.world) {
    services.world = nullptr;
  }
  const ScopedGameServices withWorld(services);
  if (c.hero) {
    world.PlaceHero(50, 0, 0);
    if (c.gun) {
      world.playHero->gun = At(20, 1, 2);
    }
  }
  // With a minimum of 0 nothing spawns during Load. The first spawn then falls in the update,
  // after the effect's matrix has been moved to -3.
  auto effect = Loaded<CTestEffect>(
      OneParticle({{"GunBound", 1}, {"MinParticles", 0}, {"MaxParticles", 1}, {"SpawnRate", 0}}));
  effect->GetRenderInstance()->world = At(-3, 0, 0);
  effect->Update(0.01f);
  const Particle& p = effect->Particles()[0];
  ASSERT_TRUE(p.alive);
  EXPECT_EQ(p.world.m[3][0], c.x);
}

INSTANTIATE_TEST_SUITE_P(Heroes, GunBoundTest,
                         ::testing::Values(GunCase{"hero_with_gun", true, true, true, 20.0f},
                                           GunCase{"hero_without_gun", true, true, false, -3.0f},
                                           GunCase{"no_hero", true, false, false, -3.0f},
                                           GunCase{"no_world", false, false, false, -3.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParticleEffectTest, TheTutorialsHeroIsFollowedWhenItIsOnTop) {
  world.top = FakeGameWorld::Top::Tutorial;
  world.PlaceHero(50, 0, 0);
  world.playHero->gun = At(20, 0, 0);
  // The second matrix is the gun's. Four different x values, 50 and 20 for the play hero and 7 and
  // 8 for the tutorial's, make the expected 8 unmistakable.
  world.tutorialHero = FakeGameWorld::Hero{At(7, 0, 0), At(8, 0, 0)};
  auto effect = Loaded<CTestEffect>(
      OneParticle({{"GunBound", 1}, {"MinParticles", 0}, {"MaxParticles", 1}, {"SpawnRate", 0}}));
  effect->Update(0.01f);
  EXPECT_EQ(effect->Particles()[0].world.m[3][0], 8.0f);
}

TEST_F(ParticleEffectTest, ALoopedSpawnerStartsItsCycleAgain) {
  auto effect = Loaded<CTestEffect>(OneParticle({}, {}).Property("Duration", 300));
  effect->Update(0.2f);
  EXPECT_FLOAT_EQ(effect->Elapsed(), 0.2f);
  // The time reaches 0.4 s, past the 0.3 s cycle, and the new cycle starts at exactly 0: the 0.1 s
  // left over is dropped.
  effect->Update(0.2f);
  EXPECT_EQ(effect->Elapsed(), 0.0f);
  // The particle is 0.4 s into its one-second life; a new cycle does not clear the pool.
  EXPECT_TRUE(effect->Particles()[0].alive);
}

} // namespace
} // namespace quill::test
