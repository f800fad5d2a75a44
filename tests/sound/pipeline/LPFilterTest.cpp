/*
 * Drives a low-pass filter from its control law up to its buffer routines. A value first becomes a
 * cutoff or a bypass, the cutoff becomes coefficients, and the routines run these over each
 * channel together with that channel's own memory. The early tests check those stages against
 * known numbers and an analogue formula, and the later ones compare whole routines with filtering
 * done by hand or one channel at a time. The output rate is global state that has to be set before
 * a cutoff or coefficients are computed, so both fixtures save it and put it back.
 */
#include "sound/pipeline/CSndLPFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "support/sound/KernelTestSupport.h"

namespace {

// The filter reads the engine's output rate; each test sets the one it needs.
class LPFilter : public KernelTest {
protected:
  // Call this before ComputeCutoff, ComputeCoefficients or a ramp routine: none of them takes the
  // rate as an argument, so they would work with whatever the global last held.
  void UseRate(uint32_t rate) { g_SndOutputTiming = SndOutputTiming::FromRate(rate); }
  void TearDown() override { g_SndOutputTiming = saved_; }

private:
  // Captured when the fixture is constructed, before the test body can call UseRate. A fresh
  // fixture is built for each test, so TearDown restores the timing that was there before.
  SndOutputTiming saved_ = g_SndOutputTiming;
};

// The millisecond figures are whole numbers rounded down: 1024 frames last 21.33 ms at 48000 and
// 42.67 ms at 24000, giving 21 and 42. Eight sub-blocks of 127 or 63 frames come to 1016 or 504
// frames, so a full ramp fits in one 1024-frame buffer at either rate.
TEST_F(LPFilter, TimingFromTheOutputRate) {
  const SndOutputTiming at48 = SndOutputTiming::FromRate(48000);
  EXPECT_EQ(at48.filterSubBlock, 127u);
  EXPECT_EQ(at48.bufferMs, 21u);
  EXPECT_EQ(at48.halfBufferMs, 10u);
  const SndOutputTiming at24 = SndOutputTiming::FromRate(24000);
  EXPECT_EQ(at24.filterSubBlock, 63u);
  EXPECT_EQ(at24.bufferMs, 42u);
  EXPECT_EQ(at24.halfBufferMs, 21u);
}

// Without feedback the expected cutoffs fall in a straight line up to value 30, about 20000 -
// 433.33 x value, then geometrically down to 16.797443 at 100. Value 65 is halfway from 30 to 100,
// so its factor 20.4140 is the square root of 7000 / 16.797443. At 24000 the bypass reaches much
// further, ending between 21.2 and 21.3, where the line gives about 10770.
TEST_F(LPFilter, CutoffLawAndBypass) {
  const struct {
    uint32_t rate;
    float value;
    // Selects a second law with its own bypass limit: 1.0 still bypasses here, while without
    // feedback 0.11 already filters.
    bool feedback;
    bool bypass;
    float cutoff; // checked when not bypassed
  } cases[] = {
      {48000, 0.0f, false, true, 0.0f},
      {48000, 0.1f, false, true, 0.0f},
      {48000, 0.11f, false, false, 19952.0f},
      {48000, 30.0f, false, false, 7000.0f},
      {48000, 29.999f, false, false, 7000.43f},
      {48000, 100.0f, false, false, 16.797443f},
      {48000, 65.0f, false, false, 16.797443f * 20.4140f},
      {24000, 21.0f, false, true, 0.0f},
      {24000, 21.2f, false, true, 0.0f},
      {24000, 21.3f, false, false, 10770.0f},
      {48000, 0.5f, true, true, 0.0f},
      {48000, 1.0f, true, true, 0.0f},
      {48000, 1.1f, true, false, 185.4485f},
      {48000, 100.0f, true, false, 1.0f},
  };
  for (const auto& c : cases) {
    UseRate(c.rate);
    const CSndLPFilter::Cutoff got = CSndLPFilter::ComputeCutoff(c.value, c.feedback);
    EXPECT_EQ(got.bypass, c.bypass) << c.value << " at " << c.rate << (c.feedback ? " (feedback)" : "");
    if (!c.bypass) {
      // The tolerance is relative, because the cutoffs span four decades: it allows 1.4 at 7000
      // but only 0.0002 at 1.
      EXPECT_NEAR(got.frequency, c.cutoff, c.cutoff * 2e-4f) << c.value;
    }
  }
}

// Steady-state amplitude of the filter's answer to a unit sine: the sine and cosine
// parts over whole periods after the start-up has died away.
double MeasureGain(const float coefficients[4], double frequency, double rate) {
  // The first 20000 samples are filtered but not measured. For a 1000 Hz sine at 48000, 50 periods
  // add 2400 samples, so total is 22400.
  const uint32_t settle = 20000;
  const uint32_t periods = 50;
  const uint32_t total = settle + static_cast<uint32_t>(std::ceil(periods * rate / frequency));
  std::vector<float> samples(total);
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  for (uint32_t i = 0; i < total; ++i) {
    samples[i] = static_cast<float>(std::sin(w * i));
  }
  SndLPFilterMemory memory;
  CSndLPFilter::FilterChannel(coefficients, &memory, samples.data(), total);
  // Rounded down where total was rounded up, so the measuring loop can't run past the end of the
  // samples.
  const uint32_t span = static_cast<uint32_t>(std::floor(periods * rate / frequency));
  double s = 0.0, c = 0.0;
  for (uint32_t i = settle; i < settle + span; ++i) {
    // Both a sine and a cosine sum are needed because the filter shifts the phase. With the sine
    // sum alone, a delayed output would read as too quiet.
    s += samples[i] * std::sin(w * i);
    c += samples[i] * std::cos(w * i);
  }
  // Over whole periods sine squared averages one half, so an output of amplitude A sums to about A
  // x span / 2. Doubling and dividing by span gives A back.
  return 2.0 * std::hypot(s, c) / span;
}

// The second-order Butterworth prototype, |H(j W)| = 1 / sqrt(1 + W^4), evaluated at
// the frequency the bilinear transform maps f to.
double PrototypeGain(double frequency, double cutoff, double rate) {
  // The tangents apply the frequency warping of the bilinear transform to both frequencies. At the
  // cutoff the ratio is 1 and the gain 0.7071, or -3.01 dB; a ratio of 2 gives 1 / sqrt(17), about
  // -12.3 dB.
  const double ratio =
      std::tan(std::numbers::pi * frequency / rate) / std::tan(std::numbers::pi * cutoff / rate);
  return 1.0 / std::sqrt(1.0 + std::pow(ratio, 4.0));
}

TEST_F(LPFilter, ResponseFollowsTheAnaloguePrototype) {
  // Within 0.05 dB at the cutoff (-3.01 dB), an octave below and an octave above.
  for (const uint32_t rate : {48000u, 24000u}) {
    UseRate(rate);
    for (const float value : {10.0f, 30.0f, 50.0f, 70.0f}) {
      const CSndLPFilter::Cutoff cutoff = CSndLPFilter::ComputeCutoff(value, false);
      // At 24000 the straight part of the law puts value 10 near 15667 Hz, above the 12000 Hz that
      // rate can carry, so there is no filter to measure.
      if (cutoff.bypass) {
        continue;
      }
      float coefficients[4];
      CSndLPFilter::ComputeCoefficients(cutoff.frequency, coefficients);
      for (const double factor : {1.0, 0.5, 2.0}) {
        const double f = cutoff.frequency * factor;
        // Keeps the test sine clear of half the rate. Value 30 has its upper octave at 14000 Hz,
        // which is measured at 48000 but skipped at 24000, where the limit is 10800 Hz.
        if (f >= 0.45 * rate) {
          continue;
        }
        const double measured = AmplitudeDb(MeasureGain(coefficients, f, rate));
        const double expected = AmplitudeDb(PrototypeGain(f, cutoff.frequency, rate));
        EXPECT_NEAR(measured, expected, 0.05) << "value " << value << " at " << rate << " Hz, f = " << f;
        // Checks the cutoff against a fixed number as well, so this point doesn't depend on
        // PrototypeGain being right.
        if (factor == 1.0) {
          EXPECT_NEAR(measured, -3.0103, 0.05);
        }
      }
    }
  }
}

// The counter ends at the number of sub-blocks begun, capped at 8. At 48000, 889 frames are
// exactly 7 x 127 and give 7 steps; one frame more starts the eighth. The 8 frames left over after
// 1016 don't add a ninth step.
TEST_F(LPFilter, RampStepsOncePerSubBlockAndEndsAtTheTarget) {
  const struct {
    uint32_t rate;
    uint16_t frames;
    uint32_t counter;
  } cases[] = {
      {48000, 127, 1},  {48000, 128, 2}, {48000, 889, 7}, {48000, 890, 8}, {48000, 1016, 8},
      {48000, 1024, 8}, {24000, 63, 1},  {24000, 441, 7}, {24000, 442, 8}, {24000, 504, 8},
  };
  for (const auto& c : cases) {
    UseRate(c.rate);
    TestBuffer buffer(0x4, 1024, 0.5f);
    // Only the valid frames drive the ramp; the buffer itself stays 1024 frames long in every
    // case.
    buffer.buffer.validFrames = c.frames;
    SndLPFilterParams params;
    params.channelMask = 0x4;
    params.currentValue = 40.0f;
    params.targetValue = 80.0f;
    params.rampCounter = 0;
    params.bypass = 0;
    SndLPFilterMemory memory;
    CSndLPFilter::ProcessMonoRamp(&buffer.buffer, &params, &memory);
    EXPECT_EQ(params.rampCounter, c.counter) << c.frames << " frames at " << c.rate;
    // The value moves an eighth of the distance per step: 128 frames take two steps and leave it
    // at 50, and 890 frames or more at 48000 reach 80.
    EXPECT_FLOAT_EQ(params.currentValue, 40.0f + 40.0f * static_cast<float>(c.counter) / 8.0f);
  }
}

TEST_F(LPFilter, ARampFiltersEachSubBlockWithItsOwnValue) {
  UseRate(48000);
  TestBuffer buffer(0x3, 1024);
  for (uint32_t k = 0; k < 2; ++k) {
    for (uint32_t i = 0; i < 1024; ++i) {
      // The channels differ in phase, so swapped samples or memories would show up in the
      // comparison.
      buffer.Channel(k)[i] = std::sin(0.3f * static_cast<float>(i) + static_cast<float>(k));
    }
  }
  // The routine filters in place, so the input has to be copied before the call.
  const std::vector<float> input = buffer.samples;
  SndLPFilterParams params;
  params.channelMask = 0x3;
  params.currentValue = 20.0f;
  params.targetValue = 60.0f;
  params.rampCounter = 0;
  params.bypass = 0;
  SndLPFilterMemory memory[2];
  CSndLPFilter::ProcessStereoRamp(&buffer.buffer, &params, memory);

  // The same by hand: eight sub-blocks of 127 frames, then 8 frames at the target.
  for (uint32_t k = 0; k < 2; ++k) {
    // One memory runs through all eight steps. Starting afresh at a sub-block border would lose
    // the filter's history and change the samples after it.
    SndLPFilterMemory m;
    std::vector<float> expected(input.begin() + k * 1024, input.begin() + (k + 1) * 1024);
    float coefficients[4];
    for (uint32_t step = 1; step <= 8; ++step) {
      // The step is taken before its sub-block is filtered, so the first 127 frames use 25, not
      // 20, and the eighth step uses 60.
      const float value = 20.0f + 40.0f * static_cast<float>(step) * 0.125f;
      CSndLPFilter::ComputeCoefficients(CSndLPFilter::ComputeCutoff(value, false).frequency, coefficients);
      // The last step takes 1024 - 889 = 135 frames: its own 127 and the 8 that follow at the same
      // value.
      const uint32_t count = step < 8 ? 127 : 1024 - 7 * 127;
      CSndLPFilter::FilterChannel(coefficients, &m, expected.data() + (step - 1) * 127, count);
    }
    for (uint32_t i = 0; i < 1024; ++i) {
      ASSERT_EQ(buffer.Channel(k)[i], expected[i]) << "channel " << k << " frame " << i;
    }
  }
}

// Each step lowers the value by 10, so step 7 still filters with 10 and step 8 arrives at 0, which
// sets the bypass flag.
TEST_F(LPFilter, EnteringBypassClearsTheMemoriesOnceAndLeavesTheSamplesAlone) {
  UseRate(48000);
  TestBuffer buffer(0x4, 1024, 0.25f);
  SndLPFilterParams params;
  params.channelMask = 0x4;
  params.currentValue = 80.0f;
  params.targetValue = 0.0f;
  params.rampCounter = 0;
  params.bypass = 0;
  // Starts from non-zero history, so that finding zeros afterwards shows the memory was cleared.
  SndLPFilterMemory memory{1.0f, 2.0f, 3.0f, 4.0f};
  CSndLPFilter::ProcessMonoRamp(&buffer.buffer, &params, &memory);
  EXPECT_EQ(params.bypass, 1);
  EXPECT_EQ(memory.x1, 0.0f);
  EXPECT_EQ(memory.y2, 0.0f);
  // The last step (value 0) bypasses: its sub-block is untouched.
  for (uint32_t i = 7 * 127; i < 1024; ++i) {
    ASSERT_EQ(buffer.Channel(0)[i], 0.25f) << i;
  }
}

// Runs the multichannel routine with fixed coefficients on signals whose answers are known:
// constant input must come out at 1, and input that changes sign on every frame must vanish. By
// frame 999 the start-up has faded below the 1e-4 tolerance.
TEST_F(LPFilter, SettledRoutinesFilterTheirChannelsWithTheirOwnMemories) {
  UseRate(48000);
  float coefficients[4];
  CSndLPFilter::ComputeCoefficients(1000.0f, coefficients);
  TestBuffer buffer(0x3F, 1024);
  for (uint32_t i = 0; i < 1024; ++i) {
    buffer.Channel(0)[i] = 1.0f;                        // DC passes
    buffer.Channel(5)[i] = (i % 2 == 0) ? 1.0f : -1.0f; // Nyquist (the LFE) is removed
  }
  buffer.buffer.validFrames = 1000;
  SndLPFilterParams params;
  params.channelMask = 0x3F;
  params.bypass = 0;
  std::copy(coefficients, coefficients + 4, params.coefficients);
  SndLPFilterMemory memory[6];
  CSndLPFilter::Routine(2, false)(&buffer.buffer, &params, memory);
  EXPECT_NEAR(buffer.Channel(0)[999], 1.0f, 1e-4f);
  EXPECT_NEAR(buffer.Channel(5)[999], 0.0f, 1e-4f);
  EXPECT_EQ(buffer.Channel(3)[999], 0.0f);
  EXPECT_EQ(buffer.Channel(0)[1000], 1.0f) << "frames past the valid ones were filtered";
  EXPECT_EQ(memory[3].y1, 0.0f);

  // A bypassed filter leaves the buffer as it was.
  TestBuffer untouched(0x4, 1024, 0.75f);
  // The same parameters and memories are used again, so the flag alone makes the difference here.
  params.bypass = 1;
  CSndLPFilter::ProcessMono(&untouched.buffer, &params, memory);
  EXPECT_EQ(untouched.samples[500], 0.75f);
}

// The filter's mask has two bits, so two of the six channels are filtered. Going on to the third
// would reach past the end of the two-element memory array.
TEST_F(LPFilter, NeverFiltersMoreChannelsThanItHasMemoriesFor) {
  UseRate(48000);
  TestBuffer buffer(0x3F, 1024, 1.0f);
  SndLPFilterParams params;
  params.channelMask = 0x3; // two memories
  params.bypass = 0;
  CSndLPFilter::ComputeCoefficients(500.0f, params.coefficients);
  SndLPFilterMemory memory[2];
  CSndLPFilter::ProcessMulti(&buffer.buffer, &params, memory);
  // The first output of a low-pass with empty history falls short of a sudden 1.0, so one sample
  // is enough to tell a filtered channel from an untouched one.
  EXPECT_NE(buffer.Channel(1)[0], 1.0f);
  EXPECT_EQ(buffer.Channel(2)[0], 1.0f);
}

TEST_F(LPFilter, RoutineTableByLayoutAndRamp) {
  EXPECT_EQ(CSndLPFilter::Routine(0, false), CSndLPFilter::ProcessMono);
  EXPECT_EQ(CSndLPFilter::Routine(1, false), CSndLPFilter::ProcessStereo);
  EXPECT_EQ(CSndLPFilter::Routine(2, false), CSndLPFilter::ProcessMulti);
  EXPECT_EQ(CSndLPFilter::Routine(0, true), CSndLPFilter::ProcessMonoRamp);
  EXPECT_EQ(CSndLPFilter::Routine(1, true), CSndLPFilter::ProcessStereoRamp);
  EXPECT_EQ(CSndLPFilter::Routine(2, true), CSndLPFilter::ProcessMultiRamp);
}

// What a routine gives must be what each of its channels gives alone through the mono
// routine, the plain biquad, with a copy of the parameters (the ramp steps the same way
// for every channel).
uint32_t FilteredChannels(const SndAudioBuffer& buffer, uint32_t filterMask, uint32_t layout) {
  // The buffer's channels and the filter's memories both set a limit, and layouts 0 and 1 lower it
  // further to one or two. Six channels with mask 0x3 give 2 in layout 2, and six channels with
  // six memories also give 2 in layout 1.
  const uint32_t channels = std::min(buffer.NumChannels(), SndChannelCount(filterMask));
  return layout == 2 ? channels : std::min(channels, layout + 1);
}

struct FilterCase {
  const char* name;
  uint32_t bufferMask;
  uint32_t filterMask; // the memories the filter holds
  uint32_t layout;     // 0 mono, 1 stereo, 2 multichannel
  bool ramp;
  uint16_t validFrames;
  float from, to; // LPF values of the ramp
};

// Has no rate helper, since the test sets 48000 itself. The flush-to-zero scope lives as long as
// the fixture, so the routine under test and the mono runs treat tiny results alike.
class LPFilterBitExact : public ::testing::TestWithParam<FilterCase> {
protected:
  void TearDown() override { g_SndOutputTiming = saved_; }

private:
  SndFlushToZeroScope flushToZero_;
  SndOutputTiming saved_ = g_SndOutputTiming;
};

TEST_P(LPFilterBitExact, EveryChannelFiltersAsItWouldAloneBitForBit) {
  const FilterCase& c = GetParam();
  g_SndOutputTiming = SndOutputTiming::FromRate(48000);
  TestBuffer buffer(c.bufferMask, 1024);
  uint32_t seed = 7;
  for (float& v : buffer.samples) {
    // The multiplication wraps at 32 bits, and reading the result as signed and dividing by 2^31
    // gives values from -1 to 1. The fixed seed repeats the same samples on every run.
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<int32_t>(seed)) * (1.0f / 2147483648.0f);
  }
  buffer.buffer.validFrames = c.validFrames;
  TestBuffer expected = buffer;
  // Copying the TestBuffer copies its data pointer too, which still points at the first buffer's
  // samples. Without this line both paths would work on the same memory and the comparison would
  // prove nothing.
  expected.buffer.data = expected.samples.data();
  const uint32_t channels = FilteredChannels(buffer.buffer, c.filterMask, c.layout);

  SndLPFilterParams params;
  params.channelMask = c.filterMask;
  params.bypass = 0;
  CSndLPFilter::ComputeCoefficients(2500.0f, params.coefficients);
  if (c.ramp) {
    params.currentValue = c.from;
    params.targetValue = c.to;
    params.rampCounter = 0;
  }
  SndLPFilterMemory memory[6];
  for (uint32_t k = 0; k < 6; ++k) {
    // The starting history differs by channel, for example 0.02, -0.02, 0.03, -0.08 for channel 2,
    // so taking a neighbour's memory would change the output.
    memory[k] =
        SndLPFilterMemory{0.01f * static_cast<float>(k), -0.02f, 0.03f, -0.04f * static_cast<float>(k)};
  }
  // One mono buffer, parameter copy and memory per filtered channel.
  std::vector<SndAudioBuffer> alone(channels);
  std::vector<SndLPFilterParams> aloneParams(channels, params);
  std::vector<SndLPFilterMemory> aloneMemory(memory, memory + channels);
  for (uint32_t k = 0; k < channels; ++k) {
    // Each mono view inherits validFrames and points into the expected samples, so filtering the
    // views builds the expected buffer in place.
    alone[k] = expected.buffer;
    alone[k].data = expected.Channel(k);
    alone[k].channelMask = 0x4;
    aloneParams[k].channelMask = 0x4;
  }

  // Two buffers in a row, so the memories carried between them count too.
  for (int pass = 0; pass < 2; ++pass) {
    CSndLPFilter::Routine(c.layout, c.ramp)(&buffer.buffer, &params, memory);
    for (uint32_t k = 0; k < channels; ++k) {
      CSndLPFilter::Routine(0, c.ramp)(&alone[k], &aloneParams[k], &aloneMemory[k]);
    }
    // Compares the whole buffer, so channels that should not be filtered and frames past
    // validFrames must also be unchanged.
    ASSERT_EQ(
        std::memcmp(buffer.samples.data(), expected.samples.data(), buffer.samples.size() * sizeof(float)), 0)
        << "pass " << pass;
    // Only the memories in use are compared, because aloneMemory holds no more than that.
    ASSERT_EQ(std::memcmp(memory, aloneMemory.data(), channels * sizeof(SndLPFilterMemory)), 0)
        << "pass " << pass;
    for (uint32_t k = 0; k < channels; ++k) {
      ASSERT_EQ(std::memcmp(params.coefficients, aloneParams[k].coefficients, sizeof params.coefficients), 0);
    }
  }
}

// The frame counts that are odd or not a multiple of four make the routines handle leftovers. Two
// rows filter just two of six channels, one through its layout and the other through its memory
// mask.
const FilterCase kFilterCases[] = {
    {"Mono", 0x4, 0x4, 0, false, 1024, 0, 0},
    {"Stereo", 0x3, 0x3, 1, false, 1024, 0, 0},
    {"StereoOddFrames", 0x3, 0x3, 1, false, 1001, 0, 0},
    {"StereoLayoutOnFiveOne", 0x3F, 0x3F, 1, false, 1024, 0, 0},
    {"ThreeChannels", 0x7, 0x7, 2, false, 1023, 0, 0},
    {"Quad", 0x33, 0x33, 2, false, 1024, 0, 0},
    {"FiveChannels", 0x37, 0x37, 2, false, 1022, 0, 0},
    {"FiveOne", 0x3F, 0x3F, 2, false, 1024, 0, 0},
    {"FiveOneTwoMemories", 0x3F, 0x3, 2, false, 1024, 0, 0},
    {"MonoRamp", 0x4, 0x4, 0, true, 1024, 40.0f, 60.0f},
    {"StereoRamp", 0x3, 0x3, 1, true, 1024, 40.0f, 60.0f},
    {"StereoRampIntoBypass", 0x3, 0x3, 1, true, 1024, 50.0f, 0.0f},
    {"FiveOneRamp", 0x3F, 0x3F, 2, true, 1019, 70.0f, 20.0f},
    {"FiveOneRampOutOfBypass", 0x3F, 0x3F, 2, true, 1024, 0.0f, 45.0f},
};

// Test names must be unique and made of letters, digits and underscores, so new rows need a name
// of that form.
INSTANTIATE_TEST_SUITE_P(LPFilter, LPFilterBitExact, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(FlushToZero, TheScopeSetsOnlyItsBitAndPutsItBack) {
  const unsigned int before = _mm_getcsr();
  {
    SndFlushToZeroScope scope;
    EXPECT_EQ(_mm_getcsr() & 0x8000u, 0x8000u);
    // The low six bits are status flags that arithmetic sets as it goes, so they are masked out
    // along with the scope's own bit.
    EXPECT_EQ(_mm_getcsr() & ~0x8000u & ~0x3Fu, before & ~0x8000u & ~0x3Fu);
    // The volatile variables make the product happen at run time, under the changed setting. About
    // 1e-43 is below the smallest normal float but still representable, so without flushing the
    // result would not be zero.
    volatile float tiny = 1e-38f;
    volatile float result = tiny * 1e-5f;
    EXPECT_EQ(result, 0.0f);
  }
  EXPECT_EQ(_mm_getcsr() & 0x8000u, before & 0x8000u);
}

} // namespace
