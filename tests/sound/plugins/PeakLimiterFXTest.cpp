// The peak limiter as a listener hears it: a loud sine held under its ceiling with the
// given attack and release, quiet signals only delayed, and its LFE handling.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/limiter/CSndPeakLimiterFX.h"
#include "sound/plugins/limiter/CSndPeakLimiterFXParams.h"
#include "support/sound/ParamBlocks.h"
#include "support/sound/PluginTestSupport.h"

namespace {

using quill::test::FakePluginAlloc;
using quill::test::MakeFormat;
using quill::test::TestBuffer;

struct LimiterRig {
  LimiterRig(const quill::test::LimiterBlock& block, uint32_t mask) : mask(mask) {
    const auto bytes = block.Write();
    EXPECT_EQ(params.Init(&alloc, bytes.data(), static_cast<uint32_t>(bytes.size())), SND_Success);
    fx = SND::SndPluginNew<CSndPeakLimiterFX>(&alloc);
    result = fx->Init(&alloc, nullptr, &params, MakeFormat(mask));
    fx->Reset();
  }
  ~LimiterRig() { fx->Term(&alloc); }
  // Runs `buffers` buffers of a sine per channel (channel c at amplitude amps[c]) and
  // returns the output's largest magnitude per channel over the last `tail` buffers.
  std::vector<float> RunSine(const std::vector<float>& amps, int buffers, int tail, float hz = 1000.0f) {
    std::vector<float> peak(amps.size(), 0.0f);
    for (int b = 0; b < buffers; ++b) {
      TestBuffer buffer(mask);
      for (uint32_t c = 0; c < amps.size(); ++c) {
        for (uint32_t n = 0; n < 1024; ++n) {
          const double t = static_cast<double>(frame + n) / 48000.0;
          buffer.Channel(c)[n] = amps[c] * static_cast<float>(std::sin(2.0 * M_PI * hz * t));
        }
      }
      fx->Execute(&buffer.buffer);
      frame += 1024;
      for (uint32_t c = 0; c < amps.size() && b >= buffers - tail; ++c) {
        for (uint32_t n = 0; n < 1024; ++n) {
          peak[c] = std::max(peak[c], std::fabs(buffer.Channel(c)[n]));
        }
      }
    }
    return peak;
  }
  FakePluginAlloc alloc;
  CSndPeakLimiterFXParams params;
  CSndPeakLimiterFX* fx = nullptr;
  uint32_t mask;
  uint64_t frame = 0;
  SNDRESULT result = SND_Fail;
};

TEST(PeakLimiterFX, DefaultsGiveTheLookAheadAndCoefficients) {
  LimiterRig rig({}, 0x3);
  ASSERT_EQ(rig.result, SND_Success);
  TestBuffer buffer(0x3);
  rig.fx->Execute(&buffer.buffer);
  EXPECT_EQ(rig.fx->GetLookAheadLength(), 480u);
  EXPECT_FLOAT_EQ(rig.fx->GetAttackCoef(), std::exp(-2.2f / 240.0f));
  EXPECT_FLOAT_EQ(rig.fx->GetReleaseCoef(), std::exp(-2.2f / 9600.0f));
}

struct CeilingCase {
  const char* name;
  float thresholdDb;
  float ratio;
  float amplitude;
  uint32_t mask;
  uint8_t link;
};

void PrintTo(const CeilingCase& c, std::ostream* os) {
  *os << c.name;
}

class LimiterCeiling : public ::testing::TestWithParam<CeilingCase> {};

TEST_P(LimiterCeiling, HoldsALoudSineAtTheRatiosCeilingFromTheFirstPeakOn) {
  const CeilingCase& c = GetParam();
  LimiterRig rig({c.thresholdDb, c.ratio, 0.01f, 0.2f, 0.0f, 1, c.link}, c.mask);
  ASSERT_EQ(rig.result, SND_Success);
  const double overDb = 20.0 * std::log10(c.amplitude) - c.thresholdDb;
  const double ceiling = c.amplitude * std::pow(10.0, overDb * (1.0 / c.ratio - 1.0) / 20.0);
  const std::vector<float> amps(TestBuffer::Count(c.mask), c.amplitude);
  // The attack has the whole look-ahead to act before the first peak leaves the delay.
  const auto whole = rig.RunSine(amps, 4, 4);
  for (float p : whole) {
    EXPECT_LE(p, ceiling * std::pow(10.0, 0.3 / 20.0));
  }
  const auto settled = rig.RunSine(amps, 20, 2);
  for (float p : settled) {
    EXPECT_NEAR(20.0 * std::log10(p), 20.0 * std::log10(ceiling), 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LimiterCeiling,
                         ::testing::Values(CeilingCase{"default_stereo", -12.0f, 10.0f, 1.0f, 0x3, 1},
                                           CeilingCase{"mono_unlinked", -12.0f, 10.0f, 1.0f, 0x4, 0},
                                           CeilingCase{"surround_linked", -6.0f, 4.0f, 0.8f, 0x3F, 1},
                                           CeilingCase{"surround_unlinked", -20.0f, 20.0f, 1.0f, 0x3F, 0},
                                           CeilingCase{"hot_input", -3.0f, 2.0f, 4.0f, 0x3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PeakLimiterFX, ReleasesWithItsReleaseTimeOnceTheLoudPartHasPassed) {
  LimiterRig rig({}, 0x4);
  rig.RunSine({1.0f}, 20, 1);
  // Then a quiet constant far below the threshold: the output is the gain times 0.01.
  std::vector<float> out;
  for (int b = 0; b < 14; ++b) {
    TestBuffer buffer(0x4);
    std::fill_n(buffer.Channel(0), 1024, 0.01f);
    rig.fx->Execute(&buffer.buffer);
    out.insert(out.end(), buffer.Channel(0), buffer.Channel(0) + 1024);
  }
  // The quiet part leaves the delay 480 frames in; the held peak lets go 480 frames
  // after the last loud input; from there the 12 dB envelope falls by exp(-2.2 t / 0.2 s).
  for (const uint32_t after : {4800u, 9600u}) {
    const uint32_t n = 480 + after;
    const double envelope = 12.0 * std::exp(-2.2 * (after - 480.0 + 480.0) / 9600.0);
    const double expectedDb = -0.9 * envelope;
    EXPECT_NEAR(20.0 * std::log10(out[n] / 0.01), expectedDb, 0.5) << after;
  }
  EXPECT_NEAR(out.back(), 0.01f, 0.0005f);
}

// A release of no time, or one below it as a tool or a game parameter's curve may give,
// lets go of the gain reduction at once: once a loud part has passed, a quiet signal
// comes out at its own level again, one look-ahead later.
struct ReleaseCase {
  const char* name;
  float release;
  bool fromGameParameter;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) {
  *os << c.name;
}

class LimiterRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(LimiterRelease, LetsGoAtOnceWhenItTakesNoTime) {
  const ReleaseCase& c = GetParam();
  quill::test::LimiterBlock block;
  if (!c.fromGameParameter) {
    block.release = c.release;
  }
  LimiterRig rig(block, 0x4);
  ASSERT_EQ(rig.result, SND_Success);
  if (c.fromGameParameter) {
    ASSERT_EQ(rig.params.SetParam(3, &c.release, sizeof c.release), SND_Success);
  }
  ASSERT_GT(rig.RunSine({1.0f}, 8, 1)[0], 0.0f);
  TestBuffer buffer(0x4);
  for (int b = 0; b < 2; ++b) {
    buffer.Clear();
    buffer.buffer.validFrames = 1024;
    buffer.buffer.status = SND_DataReady;
    std::fill_n(buffer.Channel(0), 1024, 0.01f);
    rig.fx->Execute(&buffer.buffer);
  }
  // The held peak lets go one look-ahead (480 frames) after the last loud input.
  for (uint32_t n = 0; n < 1024; ++n) {
    ASSERT_NEAR(buffer.Channel(0)[n], 0.01f, 1e-6f) << "frame " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Releases, LimiterRelease,
                         ::testing::Values(ReleaseCase{"Zero", 0.0f, false},
                                           ReleaseCase{"MinusZero", -0.0f, false},
                                           ReleaseCase{"BelowZero", -0.2f, false},
                                           ReleaseCase{"BelowZeroFromAGameParameter", -0.2f, true},
                                           ReleaseCase{"MinusZeroFromAGameParameter", -0.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PeakLimiterFX, BelowTheThresholdTheOutputIsTheInputDelayedTimesTheOutputGain) {
  for (const float outDb : {0.0f, -6.0f}) {
    LimiterRig rig({-12.0f, 10.0f, 0.01f, 0.2f, outDb, 1, 1}, 0x3);
    quill::test::Noise noise;
    std::vector<float> in, out;
    for (int b = 0; b < 2; ++b) {
      TestBuffer buffer(0x3);
      for (uint32_t n = 0; n < 1024; ++n) {
        buffer.Channel(0)[n] = buffer.Channel(1)[n] = 0.2f * noise.Next(); // peaks below -12 dB
      }
      in.insert(in.end(), buffer.Channel(0), buffer.Channel(0) + 1024);
      rig.fx->Execute(&buffer.buffer);
      out.insert(out.end(), buffer.Channel(1), buffer.Channel(1) + 1024);
    }
    const float gain = std::pow(10.0f, outDb * 0.05f);
    for (uint32_t n = 0; n < out.size(); ++n) {
      ASSERT_NEAR(out[n], n < 480 ? 0.0f : in[n - 480] * gain, 1e-6f) << n;
    }
  }
}

// A threshold driven below every level (a game parameter's curve to minus infinity,
// or to the lowest float) and back: once the threshold is home the limiter holds the
// sine at its usual ceiling again within a second and a half, as one that never saw it does.
struct ThresholdExcursion {
  const char* name;
  float extremeDb;
  uint32_t mask;
  uint8_t link;
};

void PrintTo(const ThresholdExcursion& c, std::ostream* os) {
  *os << c.name;
}

class LimiterAfterAnExtremeThreshold : public ::testing::TestWithParam<ThresholdExcursion> {};

TEST_P(LimiterAfterAnExtremeThreshold, LimitsAgainOnceTheThresholdIsBack) {
  const ThresholdExcursion& c = GetParam();
  const quill::test::LimiterBlock block{-12.0f, 10.0f, 0.01f, 0.2f, 0.0f, 1, c.link};
  LimiterRig rig(block, c.mask);
  LimiterRig fresh(block, c.mask);
  ASSERT_EQ(rig.result, SND_Success);
  ASSERT_EQ(fresh.result, SND_Success);
  const std::vector<float> amps(TestBuffer::Count(c.mask), 1.0f);
  rig.RunSine(amps, 2, 0);
  ASSERT_EQ(rig.params.SetParam(0, &c.extremeDb, sizeof c.extremeDb), SND_Success);
  rig.RunSine(amps, 4, 0);
  const float home = -12.0f;
  ASSERT_EQ(rig.params.SetParam(0, &home, sizeof home), SND_Success);
  const auto ours = rig.RunSine(amps, 66, 2);
  const auto theirs = fresh.RunSine(amps, 72, 2);
  for (size_t ch = 0; ch < ours.size(); ++ch) {
    ASSERT_TRUE(std::isfinite(ours[ch])) << "channel " << ch;
    EXPECT_NEAR(20.0 * std::log10(ours[ch]), 20.0 * std::log10(theirs[ch]), 0.1) << "channel " << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, LimiterAfterAnExtremeThreshold,
                         ::testing::Values(ThresholdExcursion{"MinusInfinityLinked", -INFINITY, 0x3, 1},
                                           ThresholdExcursion{"MinusInfinityUnlinked", -INFINITY, 0x3F, 0},
                                           ThresholdExcursion{"LowestFloatLinked", -3.4028235e38f, 0x3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ratios that name no compression (0, negative, not a number, or so small that their
// slope is infinite) reduce nothing: the output is the input delayed by the look-ahead,
// never silence.
TEST(PeakLimiterFX, RatiosThatNameNoCompressionReduceNothing) {
  for (const float ratio : {0.0f, -2.0f, NAN, 1e-45f}) {
    for (const float amp : {0.2f, 1.0f}) { // below and above the -12 dB threshold
      LimiterRig rig({-12.0f, ratio, 0.01f, 0.2f, 0.0f, 1, 1}, 0x3);
      ASSERT_EQ(rig.result, SND_Success);
      quill::test::Noise noise;
      std::vector<float> in, out;
      for (int b = 0; b < 2; ++b) {
        TestBuffer buffer(0x3);
        for (uint32_t n = 0; n < 1024; ++n) {
          buffer.Channel(0)[n] = buffer.Channel(1)[n] = amp * noise.Next();
        }
        in.insert(in.end(), buffer.Channel(0), buffer.Channel(0) + 1024);
        rig.fx->Execute(&buffer.buffer);
        out.insert(out.end(), buffer.Channel(0), buffer.Channel(0) + 1024);
      }
      for (uint32_t n = 480; n < out.size(); ++n) {
        ASSERT_EQ(out[n], in[n - 480]) << ratio << " " << amp << " " << n;
      }
    }
  }
}

TEST(PeakLimiterFX, GainTableCoversTheRangeAndSilencesBelowIt) {
  struct {
    float db;
    float gain;
  } const cases[] = {{0.0f, 1.0f},        {3.0f, 1.0f},    {-6.0f, 0.501187f},
                     {-10.8f, 0.288716f}, // 0.2 x T(-10 dB) + 0.8 x T(-11 dB)

                     {-96.3f, 0.0f},      {-120.0f, 0.0f}, {-96.0f, 1.58489e-5f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(CSndPeakLimiterFX::GainFromDb(c.db), c.gain, c.gain * 1e-4f + 1e-9f) << c.db;
  }
  EXPECT_EQ(CSndPeakLimiterFX::GainFromDb(NAN), 0.0f);
}

TEST(PeakLimiterFX, AnUnprocessedLfeIsDelayedButNeverScaledNorCounted) {
  LimiterRig rig({-12.0f, 10.0f, 0.01f, 0.2f, 0.0f, 0, 1}, 0x3F);
  // A loud LFE beside quiet mains: nothing is limited.
  std::vector<float> amps = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 1.0f};
  const auto peaks = rig.RunSine(amps, 6, 2);
  for (uint32_t c = 0; c < 6; ++c) {
    EXPECT_NEAR(peaks[c], amps[c], amps[c] * 0.01f) << c;
  }
  // Loud mains: they are limited, the LFE still passes at full level.
  amps = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  const auto limited = rig.RunSine(amps, 20, 2);
  EXPECT_LT(limited[0], 0.3f);
  EXPECT_NEAR(limited[5], 1.0f, 0.01f);
}

// A buffer that carries other channels than the format the limiter was set up for is
// limited over the channels both have: the delay memory is never run past (the
// sanitizer build sees any write beyond it) and the extra channels pass untouched.
TEST(PeakLimiterFX, ABufferWithOtherChannelsThanItsFormatStaysInsideTheDelayMemory) {
  for (const uint8_t link : {uint8_t{0}, uint8_t{1}}) {
    for (const uint32_t bufferMask : {0x3Fu, 0x4u}) {
      LimiterRig rig({-12.0f, 10.0f, 0.01f, 0.2f, 0.0f, 1, link}, 0x3);
      ASSERT_EQ(rig.result, SND_Success);
      for (int b = 0; b < 2; ++b) {
        TestBuffer buffer(bufferMask);
        for (uint32_t c = 0; c < TestBuffer::Count(bufferMask); ++c) {
          std::fill_n(buffer.Channel(c), 1024, 0.1f);
        }
        rig.fx->Execute(&buffer.buffer);
        for (uint32_t c = 2; c < TestBuffer::Count(bufferMask); ++c) {
          EXPECT_EQ(buffer.Channel(c)[1023], 0.1f) << int{link} << " " << bufferMask << " " << c;
        }
        // The first channel is delayed by the 480-frame look-ahead.
        EXPECT_EQ(buffer.Channel(0)[b == 0 ? 479 : 0], b == 0 ? 0.0f : 0.1f);
      }
    }
  }
}

TEST(PeakLimiterFX, ALookAheadShorterThanOneFrameIsRefused) {
  LimiterRig rig({-12.0f, 10.0f, 0.00001f, 0.2f, 0.0f, 1, 1}, 0x3);
  EXPECT_EQ(rig.result, SND_InsufficientMemory);
  TestBuffer buffer(0x3);
  buffer.Channel(0)[0] = 0.5f;
  rig.fx->Execute(&buffer.buffer);
  EXPECT_EQ(buffer.Channel(0)[0], 0.5f);
}

} // namespace
