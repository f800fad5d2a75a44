// The volume threshold: the range it takes and the priorities that decide who sets it.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>
#include <string>

#include "sound/core/engine/CSndVolumeThreshold.h"
#include "support/sound/VolumeThresholdReset.h"

namespace quill::test {
namespace {

// The threshold is static state shared by all tests in the process. Restoring it before and after
// each test keeps a value or a priority from leaking into the next one, whatever order they run
// in.
class VolumeThresholdTest : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() { ASSERT_EQ(RestoreVolumeThreshold(), SND_Success); }
};

struct RangeCase {
  // Also becomes the test's name suffix, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  float db;
  SNDRESULT expected;
};

// Cases print as their names.
void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.name;
}

class VolumeThresholdRangeTest : public VolumeThresholdTest,
                                 public ::testing::WithParamInterface<RangeCase> {};

TEST_P(VolumeThresholdRangeTest, TakesOnlyMinus96_3To0) {
  const RangeCase& c = GetParam();
  // The game's priority may replace the start-up's, so a refusal here can come from the value
  // alone.
  EXPECT_EQ(CSndVolumeThreshold::Set(c.db, kSndThresholdPriorityApi), c.expected);
  if (c.expected == SND_Success) {
    EXPECT_EQ(CSndVolumeThreshold::GetDb(), c.db);
    // Decibels of amplitude: -40 gives 10 to the power of -2, which is 0.01, and 0 gives 1.
    EXPECT_FLOAT_EQ(CSndVolumeThreshold::GetLinear(), std::pow(10.0f, c.db / 20.0f));
    // For the floor case this is the telling check, since the reset already left the lowest value
    // in place.
    EXPECT_EQ(CSndVolumeThreshold::GetPriority(), kSndThresholdPriorityApi);
  } else {
    // A refused value changes nothing, the priority neither.
    EXPECT_EQ(CSndVolumeThreshold::GetDb(), CSndVolumeThreshold::kMinDb);
    EXPECT_EQ(CSndVolumeThreshold::GetPriority(), kSndThresholdPriorityStartUp);
  }
}

// Both ends belong to the range, and a value just 0.01 below the floor is refused, not clamped.
// NaN has a case of its own because each ordering comparison with it is false, so a test for "too
// low or too high" would let it through.
INSTANTIATE_TEST_SUITE_P(
    Values, VolumeThresholdRangeTest,
    ::testing::Values(RangeCase{"Minus100", -100.0f, SND_InvalidParameter},
                      RangeCase{"JustBelowTheFloor", -96.31f, SND_InvalidParameter},
                      RangeCase{"TheFloor", -96.3f, SND_Success}, RangeCase{"Minus40", -40.0f, SND_Success},
                      RangeCase{"Zero", 0.0f, SND_Success}, RangeCase{"Above0", 0.5f, SND_InvalidParameter},
                      RangeCase{"NaN", std::numeric_limits<float>::quiet_NaN(), SND_InvalidParameter},
                      RangeCase{"MinusInfinity", -std::numeric_limits<float>::infinity(),
                                SND_InvalidParameter}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST_F(VolumeThresholdTest, ABankReplacesTheStartUpsValueButNotTheGames) {
  EXPECT_EQ(CSndVolumeThreshold::Set(-50.0f, kSndThresholdPriorityBank), SND_Success);
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), -50.0f);
  // The game's call overrides the bank's value...
  EXPECT_EQ(CSndVolumeThreshold::Set(-40.0f, kSndThresholdPriorityApi), SND_Success);
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), -40.0f);
  // ... and a later bank does not override it back, though the call reports success.
  EXPECT_EQ(CSndVolumeThreshold::Set(-60.0f, kSndThresholdPriorityBank), SND_Success);
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), -40.0f);
  EXPECT_EQ(CSndVolumeThreshold::GetPriority(), kSndThresholdPriorityApi);
  // The game may change its own value again.
  EXPECT_EQ(CSndVolumeThreshold::Set(-30.0f, kSndThresholdPriorityApi), SND_Success);
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), -30.0f);
}

TEST_F(VolumeThresholdTest, EqualPrioritiesReplaceEachOther) {
  EXPECT_EQ(CSndVolumeThreshold::Set(-50.0f, kSndThresholdPriorityBank), SND_Success);
  // An equal priority is enough to replace a value; it need not be higher. With two banks, the
  // later one wins.
  EXPECT_EQ(CSndVolumeThreshold::Set(-20.0f, kSndThresholdPriorityBank), SND_Success);
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), -20.0f);
  // A priority of 1 stands between: a bank no longer replaces it.
  EXPECT_EQ(CSndVolumeThreshold::Set(-10.0f, 1), SND_Success);
  // Reports success as well, so the return value does not tell whether the threshold changed;
  // GetDb does.
  EXPECT_EQ(CSndVolumeThreshold::Set(-70.0f, kSndThresholdPriorityBank), SND_Success);
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), -10.0f);
}

TEST_F(VolumeThresholdTest, TheStartUpsResetLetsABankInAgain) {
  EXPECT_EQ(CSndVolumeThreshold::Set(-40.0f, kSndThresholdPriorityApi), SND_Success);
  // Without this step the priority left by the game's -40 would hold off the bank's -60, as in the
  // test of the bank and the game above.
  CSndVolumeThreshold::SetPriority(kSndThresholdPriorityStartUp);
  EXPECT_EQ(CSndVolumeThreshold::Set(-60.0f, kSndThresholdPriorityBank), SND_Success);
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), -60.0f);
}

} // namespace
} // namespace quill::test
