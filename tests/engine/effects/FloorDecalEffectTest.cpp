// The floor decal: its size, turn, height, fade and cycle over time, and a cycle of no
// length.
#include "support/engine/EffectFixture.h"

#include "engine/effects/CFloorDecalEffect.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {
namespace {

using Keys = std::vector<std::pair<std::string, std::int64_t>>;

tools::EffectScript Decal(std::int64_t duration, bool looped, const Keys& keys) {
  tools::EffectScript script("decal");
  script.Property("Duration", duration).Property("Looped", looped ? 1 : 0);
  script.Set("DECAL", "Texture", EffectTest::kTexture);
  for (const auto& [key, value] : keys) {
    script.Set("DECAL", key, value);
  }
  return script;
}

class FloorDecalEffectTest : public EffectTest {};

// A decal after a run of updates: what it shows then (a value left out is not looked
// at). Its instance's alpha starts at 0.6, so a fade that has not begun leaves 0.6.
struct DecalCase {
  const char* name;
  std::int64_t duration;
  bool looped;
  Keys keys;
  std::vector<float> updates;
  std::optional<float> scale;
  std::optional<float> height;
  std::optional<float> alpha;
  std::optional<float> elapsed;
};

void PrintTo(const DecalCase& c, std::ostream* os) {
  *os << c.name;
}

class DecalRunTest : public FloorDecalEffectTest, public ::testing::WithParamInterface<DecalCase> {};

TEST_P(DecalRunTest, ShowsWhatItsScriptSays) {
  const DecalCase& c = GetParam();
  auto effect = Loaded<CFloorDecalEffect>(Decal(c.duration, c.looped, c.keys));
  ASSERT_TRUE(plat::RecordedMessageBoxes().empty());
  effect->GetRenderInstance()->ambient.a = 0.6f;
  for (const float dt : c.updates) {
    effect->Update(dt);
  }
  if (c.scale) {
    EXPECT_NEAR(effect->Scale(), *c.scale, 1e-5);
  }
  if (c.height) {
    EXPECT_NEAR(effect->Height(), *c.height, 1e-5);
  }
  if (c.alpha) {
    EXPECT_NEAR(effect->GetRenderInstance()->ambient.a, *c.alpha, 1e-5);
  }
  if (c.elapsed) {
    EXPECT_NEAR(effect->Elapsed(), *c.elapsed, 1e-5);
  }
  EXPECT_LE(std::abs(effect->Height()), 2.0f);
}

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

INSTANTIATE_TEST_SUITE_P(
    Runs, DecalRunTest,
    ::testing::Values(
        // Half the side grows from the start scale to the end scale over the cycle.
        DecalCase{"grows", 1000, false, {{"StartScale", 2}, {"EndScale", 4}}, {0.5f}, 3.0f, {}, {}, {}},
        DecalCase{"defaults", 1000, false, {}, {0.5f}, 1.0f, 0.0f, 0.6f, {}},
        // A fade of 250 ms leaves the alpha alone until 0.75 s.
        DecalCase{"before_the_fade", 1000, true, {{"AlphaAt", 250}}, {0.7f}, {}, {}, 0.6f, {}},
        DecalCase{"fading", 1000, true, {{"AlphaAt", 250}}, {0.875f}, {}, {}, 0.5f, {}},
        DecalCase{"faded", 1000, true, {{"AlphaAt", 250}}, {0.5f, 0.5f}, {}, {}, 0.0f, {}},
        // A looped decal's next cycle shows again as it did before the fade, and fades
        // again from there.
        DecalCase{"next_cycle_before_its_fade",
                  1000,
                  true,
                  {{"AlphaAt", 250}},
                  {0.5f, 0.5f, 0.25f},
                  {},
                  {},
                  0.6f,
                  0.25f},
        DecalCase{
            "next_cycle_fading", 1000, true, {{"AlphaAt", 250}}, {0.5f, 0.5f, 0.875f}, {}, {}, 0.5f, {}},
        // The height runs from start to end by the time fraction, or within the fade by
        // the fade's fraction.
        DecalCase{"rising", 1000, true, {{"StartHeight", 1}, {"EndHeight", 3}}, {0.25f}, {}, 1.5f, {}, {}},
        DecalCase{"rising_by_the_fade",
                  1000,
                  true,
                  {{"StartHeight", 0}, {"EndHeight", 4}, {"AlphaAt", 500}},
                  {0.75f},
                  {},
                  2.0f,
                  0.5f,
                  {}},
        // On a sine: twice the sine of the phase, one turn per 2 pi seconds.
        DecalCase{"sine_rising",
                  1000,
                  true,
                  {{"SinHeight", 1}, {"EndHeight", 2}},
                  {0.5f},
                  {},
                  2.0f * std::sin(0.5f),
                  {},
                  {}},
        DecalCase{
            "sine_top", 100000, true, {{"SinHeight", 1}, {"EndHeight", 2}}, {kHalfPi}, {}, 2.0f, {}, {}},
        DecalCase{"sine_bottom",
                  100000,
                  true,
                  {{"SinHeight", 1}, {"EndHeight", 2}},
                  {kHalfPi, 2 * kHalfPi},
                  {},
                  -2.0f,
                  {},
                  {}},
        DecalCase{"sine_faster",
                  100000,
                  true,
                  {{"SinHeight", 1}, {"EndHeight", 2}, {"SinSpeedTenths", 20}},
                  {0.25f},
                  {},
                  2.0f * std::sin(0.5f),
                  {},
                  {}},
        // A looped cycle starts again where the time past its end left it.
        DecalCase{"loop_after_two_and_a_half", 1000, true, {}, {2.5f}, {}, {}, {}, 0.5f},
        // A cycle of no length is at its end at once and never wraps.
        DecalCase{
            "no_duration", 0, true, {{"StartScale", 2}, {"EndScale", 5}}, {0.1f, 0.1f}, 5.0f, {}, {}, 0.2f},
        DecalCase{"negative_duration",
                  -500,
                  true,
                  {{"StartScale", 2}, {"EndScale", 5}},
                  {0.1f},
                  5.0f,
                  {},
                  {},
                  0.1f},
        // A bob far faster than any frame still comes round within the turn.
        DecalCase{"huge_sine_speed",
                  100000,
                  true,
                  {{"SinHeight", 1}, {"EndHeight", 2}, {"SinSpeedTenths", 2000000000}},
                  {1.0f, 1.0f},
                  {},
                  {},
                  {},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FloorDecalEffectTest, LiesFlatJustAboveItsInstanceAndTurnsAboutTheVertical) {
  auto effect = Loaded<CFloorDecalEffect>(Decal(1000, true,
                                                {{"StartScale", 2},
                                                 {"EndScale", 2},
                                                 {"StartHeight", 1},
                                                 {"EndHeight", 1},
                                                 {"StartRot", 90},
                                                 {"EndRot", 90}}));
  effect->GetRenderInstance()->world = At(4, 2, -1);
  effect->Update(0.1f);
  const CMatrix world = effect->World();
  EXPECT_FLOAT_EQ(world.m[3][0], 4.0f);
  EXPECT_FLOAT_EQ(world.m[3][1], 2.0f + 0.005f + 1.0f);
  EXPECT_FLOAT_EQ(world.m[3][2], -1.0f);
  // The quad's x axis stays level at twice its length, turned a quarter about y; its y
  // axis is laid along the floor.
  EXPECT_NEAR(world.m[0][0], 0.0f, 1e-6);
  EXPECT_NEAR(world.m[0][1], 0.0f, 1e-6);
  EXPECT_NEAR(world.m[0][2], -2.0f, 1e-6);
  EXPECT_NEAR(world.m[1][1], 0.0f, 1e-6);
}

TEST_F(FloorDecalEffectTest, ADecalThatIsNotLoopedEndsAtItsDuration) {
  WriteScript("PuddingSplat", Decal(1000, false, {{"StartScale", 2}, {"EndScale", 4}}));
  Start();
  IEffect* const splat = library.CreateEffect(At(0, 0, 0), 2, 0);
  ASSERT_NE(splat, nullptr);
  splat->Update(0.5f);
  EXPECT_NEAR(dynamic_cast<CFloorDecalEffect*>(splat)->Scale(), 3.0f, 1e-6);
  splat->Update(0.5f);
  EXPECT_TRUE(registry.Objects().empty());
  EXPECT_TRUE(registry.StaticInstances().empty());
}

TEST_F(FloorDecalEffectTest, ACopyStartsTheCycleWithTheTemplatesLook) {
  auto source = Loaded<CFloorDecalEffect>(Decal(1000, true, {{"StartScale", 3}, {"SinHeight", 1}}));
  auto copy = MakePooled<CFloorDecalEffect>();
  source->CopyTo(*copy);
  EXPECT_EQ(copy->Scale(), 3.0f);
  EXPECT_EQ(copy->Elapsed(), 0.0f);
  EXPECT_EQ(copy->Duration(), 1.0f);
  EXPECT_TRUE(copy->Looped());
  EXPECT_EQ(copy->Texture(), source->Texture());
}

} // namespace
} // namespace quill::test
