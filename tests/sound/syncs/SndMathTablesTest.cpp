/*
 * Checks the sound engine's precomputed lookup tables and the curve and decibel functions of
 * SndMathTables against values from closed formulas. The tests go from raw entries, through
 * lookups between and beyond them, to the fades and gain conversions. The tables are shared static
 * state that the fixture has ready before a test body runs; BuildRefusals tears them down and
 * rebuilds only a part, so nothing after that point in its body may count on the full set.
 */
#include "sound/core/syncs/SndMathTables.h"

#include "support/sound/SndTablesFixture.h"

#include <cmath>
#include <limits>

namespace {

using SndMathTablesTest = quill::test::SndTablesFixture;

// The tolerance is set per row because entries range from about 1.5e-5 to 65313; a tolerance of 0
// demands an exact match.
struct EntryCase {
  SndMathTables::Table table;
  uint32_t index;
  float expected;
  float tolerance;
};

// Ends and middles of every table against values worked out by hand.
TEST_F(SndMathTablesTest, TableEntries) {
  // With 333 entries the indices run from 0 to 332, so 166 is the exact middle and needs no
  // interpolation: for the decibel table that is 0 dB, a gain of 1.
  const EntryCase cases[] = {
      {SndMathTables::kDbToLin, 0, 1.5311e-5f, 1e-8f}, // 10^(-4.815)
      {SndMathTables::kDbToLin, 166, 1.0f, 1e-5f},
      {SndMathTables::kDbToLin, 332, 65313.0f, 2.0f}, // 10^4.815
      {SndMathTables::kDecadeToDb, 0, 0.0f, 1e-6f},
      {SndMathTables::kDecadeToDb, 332, 20.0f, 1e-5f},
      {SndMathTables::kPower141, 0, 0.0f, 0.0f},
      {SndMathTables::kPower141, 166, 0.376312f, 1e-6f}, // 0.5^1.41
      {SndMathTables::kPower141, 332, 1.0f, 1e-6f},
      {SndMathTables::kSine, 0, 0.0f, 1e-7f},
      {SndMathTables::kSine, 166, 0.292893f, 1e-6f}, // 1 - sin(pi/4)
      {SndMathTables::kSine, 332, 1.0f, 0.0f},
      {SndMathTables::kCube, 166, 0.125f, 1e-7f},
      {SndMathTables::kCube, 332, 1.0f, 1e-6f},
      {SndMathTables::kMirroredDb, 0, -96.3f, 1e-4f},
      {SndMathTables::kMirroredDb, 332, 96.3f, 1e-4f},
      {SndMathTables::kFrequency, 0, 20.0f, 0.0f},
      {SndMathTables::kFrequency, 332, 20000.0f, 0.01f},
  };
  for (const auto& c : cases) {
    const SndLookupTable& t = SndMathTables::Get(c.table);
    // Asserted before indexing, since a shorter table would make entry 332 an out-of-bounds read.
    ASSERT_EQ(t.count, 333u);
    EXPECT_NEAR(t.values[c.index], c.expected, c.tolerance) << "table " << c.table << " entry " << c.index;
  }
}

TEST_F(SndMathTablesTest, LookupAndEvaluate) {
  const SndLookupTable& s = SndMathTables::Get(SndMathTables::kMirroredDb);
  const SndLookupTable& f = SndMathTables::Get(SndMathTables::kFrequency);
  EXPECT_NEAR(s.Evaluate(0.0f), 0.0f, 1e-4f);
  // Half of the 96.3 range leaves half the gain, hence 20 log10(0.5); the positive side repeats it
  // with the sign turned.
  EXPECT_NEAR(s.Evaluate(-48.15f), -6.0206f, 2e-3f); // 20 log10(0.5)
  EXPECT_NEAR(s.Evaluate(48.15f), 6.0206f, 2e-3f);
  EXPECT_NEAR(s.Evaluate(500.0f), 96.3f, 1e-4f);
  EXPECT_NEAR(s.Evaluate(-500.0f), -96.3f, 1e-4f);
  EXPECT_EQ(f.Evaluate(20.0f), 20.0f);
  EXPECT_NEAR(f.Evaluate(20000.0f), 20000.0f, 0.01f);
  // 6680 lies a third of the way from 20 to 20000. The output spans three decades over that range,
  // so a third is one decade: 20 * 10 = 200.
  EXPECT_NEAR(f.Evaluate(6680.0f), 200.0f, 0.05f); // 10^(1 + log10 20)
  // Inputs beyond the ends stay on the table, NaN takes the first entry.
  EXPECT_NEAR(s.Lookup(1e9f), 96.3f, 1e-4f);
  EXPECT_NEAR(s.Lookup(-1e9f), -96.3f, 1e-4f);
  // NaN fails every ordered comparison, so clamping by comparisons alone need not catch it; the
  // result must still be a defined entry.
  EXPECT_NEAR(s.Lookup(std::numeric_limits<float>::quiet_NaN()), -96.3f, 1e-4f);
}

TEST_F(SndMathTablesTest, BuildRefusals) {
  SndLookupTable t;
  auto identity = [](double x) { return x; };
  // A table needs at least two entries, a range of some width and a function to sample. The same
  // object takes all three refusals and must stay unbuilt, with lookups giving 0.
  EXPECT_EQ(t.Build(identity, 0.0f, 1.0f, 1), SND_InvalidParameter);
  EXPECT_EQ(t.Build(identity, 1.0f, 1.0f, 10), SND_InvalidParameter);
  EXPECT_EQ(t.Build(nullptr, 0.0f, 1.0f, 10), SND_InvalidParameter);
  EXPECT_FALSE(t.IsBuilt());
  EXPECT_EQ(t.Lookup(0.5f), 0.0f);
  ASSERT_EQ(t.Build(identity, 0.0f, 1.0f, 3), SND_Success);
  // Three entries hold 0, 0.5 and 1, so 0.25 falls midway between the first two and shows that
  // lookups interpolate.
  EXPECT_FLOAT_EQ(t.Lookup(0.25f), 0.25f);
  t.Free();

  const SndMemPoolId pool = g_DefaultPoolId;
  g_DefaultPoolId = kSndInvalidPoolId;
  // The fixture's tables have to go first, or the check after the failed Init could see one built
  // earlier.
  SndMathTables::Term();
  // EXPECT keeps the test running on failure, so the pool id is restored below either way.
  EXPECT_EQ(SndMathTables::Init(333, 333, 255), SND_Fail) << "no default pool";
  EXPECT_FALSE(SndMathTables::Get(SndMathTables::kDbToLin).IsBuilt());
  g_DefaultPoolId = pool;
  // The last argument is a set of flags choosing which optional tables to build; here only the
  // sine one is asked for.
  ASSERT_EQ(SndMathTables::Init(333, 333, SndMathTables::kBuildSine), SND_Success);
  EXPECT_TRUE(SndMathTables::Get(SndMathTables::kSine).IsBuilt());
  EXPECT_FALSE(SndMathTables::Get(SndMathTables::kCube).IsBuilt()) << "left out by its flag";
}

// Fractions of the way from start to target, reached at t = 0.25 and t = 0.5.
struct ShapeCase {
  uint32_t shape;
  float atQuarter;
  float atHalf;
};

// Each shape at its ends, a quarter and the middle, from its closed form.
TEST_F(SndMathTablesTest, CurveShapes) {
  const ShapeCase cases[] = {
      {SndCurve_Log3, 0.578125f, 0.875f},    // 1 - (1 - t)^3
      {SndCurve_Sine, 0.382683f, 0.707107f}, // sin(t pi / 2)
      {SndCurve_Log1, 0.333444f, 0.623688f}, // 1 - (1 - t)^1.41
      {SndCurve_InvSCurve, 0.353553f, 0.5f}, // 0.5 sin(pi t)
      {SndCurve_Linear, 0.25f, 0.5f},
      {SndCurve_SCurve, 0.146447f, 0.5f},         // 0.5 (1 - cos(pi t))
      {SndCurve_Exp1, 0.141610f, 0.376312f},      // t^1.41
      {SndCurve_SineRecip, 0.076120f, 0.292893f}, // 1 - cos(t pi / 2)
      {SndCurve_Exp3, 0.015625f, 0.125f},         // t^3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    EXPECT_NEAR(SndMathTables::EvaluateCurve(0.0f, 10.0f, 20.0f, c.shape), 10.0f, 1e-4f);
    EXPECT_NEAR(SndMathTables::EvaluateCurve(1.0f, 10.0f, 20.0f, c.shape), 20.0f, 1e-4f);
    // The fraction scales the distance of 10: Log3 at a quarter gives 10 + 5.78125.
    EXPECT_NEAR(SndMathTables::EvaluateCurve(0.25f, 10.0f, 20.0f, c.shape), 10.0f + 10.0f * c.atQuarter,
                1e-3f);
    EXPECT_NEAR(SndMathTables::EvaluateCurve(0.5f, 10.0f, 20.0f, c.shape), 10.0f + 10.0f * c.atHalf, 1e-3f);
    // Falling values move along the same shape.
    EXPECT_NEAR(SndMathTables::EvaluateCurve(0.5f, 20.0f, 10.0f, c.shape), 20.0f - 10.0f * c.atHalf, 1e-3f);
  }
  // Shape 9 and numbers beyond it hold the start value, so an unknown shape does not move the
  // value.
  for (uint32_t constant : {9u, 10u, 0xFFFFFFFFu}) {
    EXPECT_EQ(SndMathTables::EvaluateCurve(0.7f, 10.0f, 20.0f, constant), 10.0f);
  }
}

TEST_F(SndMathTablesTest, LinearToDecibels) {
  // Zero and negative gains have no logarithm and take the floor of -96.3 dB. The other rows
  // follow 20 log10(gain), on both sides of 1 and across several decades.
  const std::pair<float, float> cases[] = {
      {1.0f, 0.0f},    {0.1f, -20.0f},   {0.0f, -96.3f},  {-1.0f, -96.3f},  {10.0f, 20.0f},
      {100.0f, 40.0f}, {0.5f, -6.0206f}, {2.0f, 6.0206f}, {0.001f, -60.0f},
  };
  for (const auto& [gain, db] : cases) {
    EXPECT_NEAR(SndMathTables::LinToDb(gain), db, 2e-3f) << gain;
  }
  EXPECT_EQ(SndMathTables::LinToDb(std::numeric_limits<float>::quiet_NaN()), -96.3f);
  // 20 log10 of the largest float, about 3.4e38, is 770.6. The floor at -96.3 dB thus has no
  // matching ceiling at 96.3.
  EXPECT_NEAR(SndMathTables::LinToDb(std::numeric_limits<float>::infinity()), 770.6f, 0.1f)
      << "an infinite gain ends as the largest finite one";

  // The curve runs on the gain and only its result is converted, so halfway from 0 to 1 is 20
  // log10(0.5).
  EXPECT_NEAR(SndMathTables::EvaluateCurveDb(0.5f, 0.0f, 1.0f, SndCurve_Linear), -6.0206f, 2e-3f);
  // At the start the gain is 0, which must come out as exactly the floor instead of minus
  // infinity.
  EXPECT_EQ(SndMathTables::EvaluateCurveDb(0.0f, 0.0f, 1.0f, SndCurve_Linear), -96.3f);
}

} // namespace
