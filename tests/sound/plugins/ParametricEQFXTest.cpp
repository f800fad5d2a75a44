// The parametric EQ against the analytic response of its band shapes at the band
// frequencies, and its band switching and LFE handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sound/plugins/base/SndBiquad.h"
#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/eq/CSndParameterEQFXParams.h"
#include "sound/plugins/eq/CSndParametricEQFX.h"
#include "support/sound/ParamBlocks.h"
#include "support/sound/PluginTestSupport.h"

namespace {

using quill::test::EQBlock;
using quill::test::FakePluginAlloc;
using quill::test::MakeFormat;
using quill::test::TestBuffer;

// Holds the parameter object, the effect and the allocator behind both. The destructor terminates
// the raw fx pointer while alloc and params are still alive, so a rig must not be copied: two rigs
// would terminate the same effect. A constructor cannot hold a gtest ASSERT, so the Init result is
// kept in result for the test to check.
struct EQRig {
  EQRig(const EQBlock& block, uint32_t mask, uint32_t rate = 48000) : mask(mask) {
    const auto bytes = block.Write();
    EXPECT_EQ(params.Init(&alloc, bytes.data(), static_cast<uint32_t>(bytes.size())), SND_Success);
    fx = SND::SndPluginNew<CSndParametricEQFX>(&alloc);
    result = fx->Init(&alloc, nullptr, &params, MakeFormat(mask, rate));
    fx->Reset();
  }
  ~EQRig() { fx->Term(&alloc); }
  // Gain in dB of a steady sine at hz on channel 0, measured after the filters settle.
  double SineGainDb(double hz) {
    // Twelve buffers run and only the last four count: 8 x 1024 = 8192 frames (about 171 ms at 48
    // kHz) let the start-up transient die away. The phase runs on through b * 1024 + n, since a
    // jump at a buffer's edge would excite the filters anew. The 48000 is fixed, so the figure
    // holds only for a rig at the default rate.
    double inPower = 0.0, outPower = 0.0;
    for (int b = 0; b < 12; ++b) {
      TestBuffer buffer(mask);
      for (uint32_t c = 0; c < TestBuffer::Count(mask); ++c) {
        for (uint32_t n = 0; n < 1024; ++n) {
          buffer.Channel(c)[n] =
              static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * (b * 1024 + n) / 48000.0));
        }
      }
      // Execute filters in place, so the input has to be copied before the call.
      const std::vector<float> in(buffer.Channel(0), buffer.Channel(0) + 1024);
      fx->Execute(&buffer.buffer);
      // While b is below 8 the condition fails at once and the whole buffer is left out of both
      // sums.
      for (uint32_t n = 0; b >= 8 && n < 1024; ++n) {
        inPower += static_cast<double>(in[n]) * in[n];
        outPower += static_cast<double>(buffer.Channel(0)[n]) * buffer.Channel(0)[n];
      }
    }
    // A ratio of powers, hence 10 and not 20 in front of the logarithm: an output at twice the
    // amplitude has four times the power, 6.02 dB.
    return 10.0 * std::log10(outPower / inPower);
  }
  FakePluginAlloc alloc;
  CSndParameterEQFXParams params;
  CSndParametricEQFX* fx = nullptr;
  uint32_t mask;
  SNDRESULT result = SND_Fail;
};

// One band, the frequency it is probed at and the gain expected there. The type numbers run from 0
// to 6 in the order of kNames in ShapeName.
struct BandCase {
  const char* name;
  uint32_t band; // which of the three bands carries the filter
  uint32_t type;
  float gainDb, frequency, q;
  double testHz;
  double expectedDb; // the analytic response there
  double tolerance;
};

// gtest finds this by argument-dependent lookup and prints the case's name in a failure, where it
// would otherwise dump the struct's bytes.
void PrintTo(const BandCase& c, std::ostream* os) {
  *os << c.name;
}

class EQBandResponse : public ::testing::TestWithParam<BandCase> {};

TEST_P(EQBandResponse, MatchesTheAnalyticGainAtTheBandFrequency) {
  const BandCase& c = GetParam();
  EQBlock block;
  // Only this band is replaced. The other two and the output level keep EQBlock's defaults, so the
  // expected figure holds only as long as those add next to nothing at testHz.
  block.bands[c.band] = {c.type, c.gainDb, c.frequency, c.q, 1};
  // One, two and six channels, each with a fresh rig so that no filter state carries over. Only
  // channel 0 is measured.
  for (const uint32_t mask : {0x4u, 0x3u, 0x3Fu}) {
    EQRig rig(block, mask);
    ASSERT_EQ(rig.result, SND_Success);
    EXPECT_NEAR(rig.SineGainDb(c.testHz), c.expectedDb, c.tolerance) << mask;
  }
}

// The cases cover the seven shapes and put a filter in each of the three bands. The low-pass and
// high-pass cases give q as 1, with which an ordinary resonant section would have 0 dB at its
// corner; expecting -3.01 dB there pins that q does not shape them. For the stopband case tan(30°)
// / tan(3.75°) = 8.809, whose fourth power is about 6021, or 37.797 dB. The notch's wide tolerance
// accepts anything from -180 to -60 dB.
INSTANTIATE_TEST_SUITE_P(Cases, EQBandResponse,
                         ::testing::Values(
                             // Peaking: the full gain at the centre.
                             BandCase{"peak_plus6", 1, 6, 6.0f, 1000.0f, 2.0f, 1000.0, 6.0, 0.05},
                             BandCase{"peak_minus12", 0, 6, -12.0f, 2000.0f, 1.0f, 2000.0, -12.0, 0.05},
                             // Shelves: half the gain (in dB) at the corner, the full gain far past it.
                             BandCase{"low_shelf_corner", 2, 4, 10.0f, 500.0f, 1.0f, 500.0, 5.0, 0.05},
                             BandCase{"low_shelf_floor", 0, 4, 10.0f, 500.0f, 1.0f, 25.0, 10.0, 0.1},
                             BandCase{"high_shelf_corner", 1, 5, -8.0f, 4000.0f, 1.0f, 4000.0, -4.0, 0.05},
                             // Butterworth sections: -3.01 dB at the corner, -12 dB per octave beyond.
                             BandCase{"low_pass_corner", 0, 0, 0.0f, 1000.0f, 1.0f, 1000.0, -3.0103, 0.05},
                             BandCase{"high_pass_corner", 2, 1, 0.0f, 1000.0f, 1.0f, 1000.0, -3.0103, 0.05},
                             // Bilinear: 10 log10(1 + (tan(pi 8000 / fs) / tan(pi 1000 / fs))^4).
                             BandCase{"low_pass_stopband", 1, 0, 0.0f, 1000.0f, 1.0f, 8000.0, -37.797, 0.05},
                             // Band-pass peaks at 0 dB; the notch removes its frequency.
                             BandCase{"band_pass_centre", 1, 2, 0.0f, 3000.0f, 2.0f, 3000.0, 0.0, 0.05},
                             BandCase{"notch_centre", 2, 3, 0.0f, 1500.0f, 2.0f, 1500.0, -120.0, 60.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Init with no block leaves the parameter object at its defaults. Three buffers are run so that an
// error building up in the filter state would show as well.
TEST(ParametricEQFX, DefaultBandsPassTheSignalThrough) {
  FakePluginAlloc alloc;
  CSndParameterEQFXParams params;
  EXPECT_EQ(params.Init(&alloc, nullptr, 0), SND_Success);
  CSndParametricEQFX* fx = SND::SndPluginNew<CSndParametricEQFX>(&alloc);
  ASSERT_EQ(fx->Init(&alloc, nullptr, &params, MakeFormat(0x3)), SND_Success);
  fx->Reset();
  quill::test::Noise noise;
  for (int b = 0; b < 3; ++b) {
    TestBuffer buffer(0x3);
    for (float& s : buffer.storage) {
      s = noise.Next();
    }
    const std::vector<float> in = buffer.storage;
    fx->Execute(&buffer.buffer);
    for (size_t i = 0; i < in.size(); ++i) {
      ASSERT_NEAR(buffer.storage[i], in[i], 1e-4f) << i; // -80 dB: float rounding of b = a
    }
  }
  fx->Term(&alloc);
}

// 0.45 x 48000 = 21600 Hz, while the 30000 Hz asked for lies above half the rate. Both rigs should
// reach the same coefficients and so do the same arithmetic, which is why the gains are compared
// exactly.
TEST(ParametricEQFX, FrequenciesAboveTheLimitAreTakenAtFortyFivePercentOfTheRate) {
  EQBlock high, limit;
  high.bands[0] = {0, 0.0f, 30000.0f, 1.0f, 1};
  limit.bands[0] = {0, 0.0f, 21600.0f, 1.0f, 1};
  EQRig a(high, 0x4), b(limit, 0x4);
  EXPECT_EQ(a.SineGainDb(12000.0), b.SineGainDb(12000.0));
}

// Two rigs start alike; one has its band off during the second buffer, which the other is not
// given at all. Their third outputs agree only if the band's state was neither cleared nor fed
// while it was off.
TEST(ParametricEQFX, ABandSwitchedOffAndOnResumesFromItsState) {
  EQBlock block;
  block.bands[1] = {6, 9.0f, 800.0f, 3.0f, 1};
  EQRig switched(block, 0x4), straight(block, 0x4);
  quill::test::Noise noise;
  std::vector<std::vector<float>> inputs(3, std::vector<float>(1024));
  for (auto& in : inputs) {
    for (float& s : in) {
      s = noise.Next();
    }
  }
  auto run = [](EQRig& rig, const std::vector<float>& in) {
    TestBuffer buffer(0x4);
    std::copy(in.begin(), in.end(), buffer.Channel(0));
    rig.fx->Execute(&buffer.buffer);
    return std::vector<float>(buffer.Channel(0), buffer.Channel(0) + 1024);
  };
  run(switched, inputs[0]);
  run(straight, inputs[0]);
  const float off = 0.0f, on = 1.0f;
  // Each band takes five consecutive ids (type, gain, frequency, Q, on), so the middle band's
  // switch is 1 x 5 + 4 = 9. The switch is passed as a float, and the effect picks the change up
  // at its next Execute.
  EXPECT_EQ(switched.params.SetParam(9, &off, sizeof off), SND_Success);
  EXPECT_EQ(run(switched, inputs[1]), inputs[1]); // off: untouched
  EXPECT_EQ(switched.params.SetParam(9, &on, sizeof on), SND_Success);
  // The order in which the two calls are evaluated does not matter, as the rigs share no state.
  EXPECT_EQ(run(switched, inputs[2]), run(straight, inputs[2]));
}

// With six channels the LFE is the last, channel 5. Both the -20 dB band and the -6 dB output
// level would alter its noise, so an exact match rules out either having touched it.
TEST(ParametricEQFX, AnUnfilteredLfeIsNeitherFilteredNorScaled) {
  EQBlock block;
  block.bands[0] = {6, -20.0f, 1000.0f, 1.0f, 1};
  block.outputDb = -6.0f;
  block.processLfe = 0;
  EQRig rig(block, 0x3F);
  EXPECT_EQ(rig.fx->GetFilteredChannels(), 5u);
  TestBuffer buffer(0x3F);
  quill::test::Noise noise;
  for (float& s : buffer.storage) {
    s = noise.Next();
  }
  const std::vector<float> lfe(buffer.Channel(5), buffer.Channel(5) + 1024);
  rig.fx->Execute(&buffer.buffer);
  EXPECT_EQ(std::vector<float>(buffer.Channel(5), buffer.Channel(5) + 1024), lfe);

  EQRig lfeOnly(block, 0x8);
  EXPECT_EQ(lfeOnly.fx->GetFilteredChannels(), 0u);
  EXPECT_EQ(lfeOnly.alloc.live.size(), 1u); // only the effect itself
}

// Types 7 and 99 lie past the last shape, 6; the other cases have a frequency or Q that is zero,
// negative or not a number. NaN needs its own case because an ordinary comparison such as
// frequency <= 0 is false for it. The exact match also fails on a NaN output, which equals
// nothing.
TEST(ParametricEQFX, BandsWithoutAFilterAreLeftOutInsteadOfPoisoningTheSignal) {
  struct {
    uint32_t type;
    float frequency, q;
  } const cases[] = {{7, 1000.0f, 1.0f}, {99, 1000.0f, 1.0f}, {6, 0.0f, 1.0f}, {6, -50.0f, 1.0f},
                     {6, 1000.0f, 0.0f}, {2, 1000.0f, -1.0f}, {0, NAN, 1.0f}};
  for (const auto& c : cases) {
    EQBlock block;
    block.bands[0] = {c.type, 6.0f, c.frequency, c.q, 1};
    EQRig rig(block, 0x3);
    TestBuffer buffer(0x3);
    std::fill(buffer.storage.begin(), buffer.storage.end(), 0.25f);
    rig.fx->Execute(&buffer.buffer);
    for (float s : buffer.storage) {
      ASSERT_EQ(s, 0.25f) << c.type << " " << c.frequency << " " << c.q;
    }
  }
}

// The frame count varies too, so that the filter loop is tried on a length that is not a multiple
// of two.
struct ChannelsCase {
  const char* name;
  uint32_t mask;
  uint16_t frames;
};

void PrintTo(const ChannelsCase& c, std::ostream* os) {
  *os << c.name;
}

class EQChannels : public ::testing::TestWithParam<ChannelsCase> {};

// Whatever the channel count (the channels may be filtered two at a time), every
// channel gets the direct form's arithmetic bit for bit, band after band, with the
// state carried across buffers.
TEST_P(EQChannels, EveryChannelGetsThePlainFilterBitForBit) {
  const ChannelsCase& c = GetParam();
  EQBlock block;
  block.bands[0] = {6, 6.0f, 800.0f, 2.0f, 1};
  block.bands[1] = {4, -4.0f, 200.0f, 0.7f, 1};
  block.bands[2] = {1, 0.0f, 60.0f, 0.9f, 1};
  block.outputDb = -3.0f;
  EQRig rig(block, c.mask);
  ASSERT_EQ(rig.result, SND_Success);
  const uint32_t channels = TestBuffer::Count(c.mask);
  // The reference takes its coefficients from SndComputeBiquad, so this test checks the filtering
  // and not the band shapes, which EQBandResponse measures.
  SND::SndBiquadCoefs coefs[3];
  for (uint32_t b = 0; b < 3; ++b) {
    ASSERT_TRUE(SND::SndComputeBiquad(static_cast<SND::SndBiquadShape>(block.bands[b].type), 48000.0f,
                                      block.bands[b].frequency, block.bands[b].gainDb, block.bands[b].q,
                                      coefs[b]));
  }
  // One state per band and channel, at b * channels + ch. It is declared outside the round loop so
  // that the history carries from one buffer to the next, as it must in the effect.
  std::vector<SND::SndBiquadState> states(3 * channels);
  const float gain = SND::SndFxDbToLin(block.outputDb);
  quill::test::Noise noise;
  for (int round = 0; round < 3; ++round) {
    TestBuffer buffer(c.mask, c.frames);
    for (float& v : buffer.storage) {
      v = noise.Next();
    }
    std::vector<float> expected = buffer.storage;
    for (uint32_t ch = 0; ch < channels; ++ch) {
      // The storage holds one channel's frames after another's, so channel ch starts at ch *
      // frames.
      float* samples = expected.data() + static_cast<size_t>(ch) * c.frames;
      for (uint32_t b = 0; b < 3; ++b) {
        const SND::SndBiquadCoefs& k = coefs[b];
        SND::SndBiquadState& st = states[b * channels + ch];
        for (uint32_t i = 0; i < c.frames; ++i) {
          const float x = samples[i];
          // The feedback terms are added, so a1 and a2 already carry their sign. Keep the order of
          // the sum: float addition is not associative, and another grouping could change the last
          // bit and fail the comparison.
          const float y = k.b0 * x + k.b1 * st.x1 + k.b2 * st.x2 + k.a1 * st.y1 + k.a2 * st.y2;
          st.x2 = st.x1;
          st.x1 = x;
          st.y2 = st.y1;
          st.y1 = y;
          samples[i] = y;
        }
      }
      // The output level comes after the last band. It is applied here to each channel, the LFE of
      // the six-channel case included, so the block's default must have the LFE processed.
      for (uint32_t i = 0; i < c.frames; ++i) {
        samples[i] *= gain;
      }
    }
    rig.fx->Execute(&buffer.buffer);
    // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 for equal.
    ASSERT_EQ(std::memcmp(buffer.storage.data(), expected.data(), expected.size() * sizeof(float)), 0)
        << "round " << round;
  }
}

// One and three channels leave a channel over when they are taken in pairs; 37 frames is an odd
// length that leaves a remainder for any even step.
INSTANTIATE_TEST_SUITE_P(Cases, EQChannels,
                         ::testing::Values(ChannelsCase{"Mono", 0x4, 1024}, ChannelsCase{"Stereo", 0x3, 1024},
                                           ChannelsCase{"ThreeChannels", 0x7, 1024},
                                           ChannelsCase{"FiveOne", 0x3F, 1024},
                                           ChannelsCase{"StereoShortBuffer", 0x3, 37}),
                         [](const auto& info) { return std::string(info.param.name); });

class EQAfterItsInput : public ::testing::TestWithParam<uint32_t> {};

// After its input falls silent the EQ falls to exact silence: a filter state left to
// decay on its own ends circling in subnormal numbers, which the processor works through
// many times slower than others, at every sample of every silent bus, for good.
TEST_P(EQAfterItsInput, FallsToExactSilence) {
  // The same shape goes into three bands at awkward settings: a narrow one at 100 Hz that rings
  // for long, a very wide one at 20 Hz, and a narrow one at 21000 Hz, just under the 21600 Hz
  // limit.
  const uint32_t type = GetParam();
  EQBlock block;
  block.bands[0] = {type, 12.0f, 100.0f, 20.0f, 1};
  block.bands[1] = {type, -12.0f, 20.0f, 0.1f, 1};
  block.bands[2] = {type, 6.0f, 21000.0f, 30.0f, 1};
  EQRig rig(block, 0x3);
  ASSERT_EQ(rig.result, SND_Success);
  uint64_t nonZero = 0;
  // 47 buffers of 1024 frames are 48128 frames, about one second at 48 kHz.
  constexpr int kBuffers = 47 * 20; // 20 s
  for (int b = 0; b < kBuffers; ++b) {
    TestBuffer buffer(0x3);
    // A single impulse on channel 0 is the whole input; channel 1 gets silence and is counted too.
    buffer.Channel(0)[0] = b == 0 ? 1.0f : 0.0f;
    rig.fx->Execute(&buffer.buffer);
    for (const float sample : buffer.storage) {
      // Only the last 47 buffers count, so the tail has some 19 seconds to reach zero.
      nonZero += b >= kBuffers - 47 && sample != 0.0f ? 1 : 0;
    }
  }
  EXPECT_EQ(nonZero, 0u) << "samples still not zero in the last second";
}

// The shape number indexes the table directly, so a value added to the suite below needs its name
// here, in the same place.
std::string ShapeName(const ::testing::TestParamInfo<uint32_t>& info) {
  static const char* const kNames[] = {"LowPass",  "HighPass",  "BandPass", "Notch",
                                       "LowShelf", "HighShelf", "Peaking"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Shapes, EQAfterItsInput, ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u, 6u), ShapeName);

TEST(ParametricEQParams, SetParamAddressesBandFieldsAndRefusesTheRest) {
  CSndParameterEQFXParams params;
  FakePluginAlloc alloc;
  EXPECT_EQ(params.Init(&alloc, nullptr, 0), SND_Success);
  EXPECT_EQ(params.m_bands[0].uFilterType, 4u);
  EXPECT_EQ(params.m_bands[2].fFrequency, 5000.0f);
  // The flags are cleared first, so that one found set afterwards can only come from the SetParam
  // call.
  for (uint8_t& f : params.m_bBandChanged) {
    f = 0;
  }
  const float hz = 440.0f;
  // Counted from 0 this is band 2, field 2: 2 x 5 + 2 = 12.
  ASSERT_EQ(params.SetParam(12, &hz, sizeof hz), SND_Success); // band 3 frequency
  EXPECT_EQ(params.m_bands[2].fFrequency, 440.0f);
  EXPECT_EQ(params.m_bBandChanged[2], 1);
  EXPECT_EQ(params.m_bBandChanged[0], 0);
  EXPECT_EQ(params.SetParam(17, &hz, sizeof hz), SND_InvalidParameter);
  EXPECT_EQ(params.SetParam(-1, &hz, sizeof hz), SND_InvalidParameter);
  // Id 3 is valid, the first band's Q, so it is the null pointer that is refused.
  EXPECT_EQ(params.SetParam(3, nullptr, 4), SND_InvalidParameter);
}

} // namespace

struct FarBelowCase {
  const char* name;
  uint32_t type;
  float frequency, gainDb;
  uint32_t rate;
};

void PrintTo(const FarBelowCase& c, std::ostream* os) {
  *os << c.name;
}

class EQBandFarBelowTheRate : public ::testing::TestWithParam<FarBelowCase> {};

// A band a fraction of a hertz to a few hertz above 0 (a game parameter's curve taken
// down to its end, or a bank's value): its poles crowd against 1, where the float
// formulas set them on the unit circle or past it. Whatever the band does, its output
// stays within its greatest gain (with room for a second-order section's overshoot)
// and falls once the input has ended, as a filter's does.
TEST_P(EQBandFarBelowTheRate, StaysBoundedAndFallsAfterItsInput) {
  const FarBelowCase& c = GetParam();
  EQBlock block;
  // The other two bands are switched off below, so the output comes from this band alone.
  block.bands[0] = {c.type, c.gainDb, c.frequency, 1.0f, 1};
  block.bands[1].on = 0;
  block.bands[2].on = 0;
  EQRig rig(block, 0x4, c.rate);
  ASSERT_EQ(rig.result, SND_Success);

  constexpr float kInput = 0.5f;
  // The factor is at least 1 because a cutting shelf still passes its other side at full level. At
  // +12 dB the bound is 0.5 x 3.98 x 1.25 = 2.49; at 0 or -12 dB it is 0.625.
  const float bound = kInput * std::max(1.0f, std::pow(10.0f, c.gainDb / 20.0f)) * 1.25f;
  // 100 buffers are 102400 frames: 2.13 s at 48 kHz but only 0.53 s at 192 kHz.
  constexpr int kLoud = 100;
  constexpr int kSilent = 100;
  float peak = 0.0f;
  float firstSilentPeak = 0.0f;
  float lastSilentPeak = 0.0f;
  for (int b = 0; b < kLoud + kSilent; ++b) {
    TestBuffer buffer(0x4);
    std::fill(buffer.storage.begin(), buffer.storage.end(), b < kLoud ? kInput : 0.0f);
    rig.fx->Execute(&buffer.buffer);
    float bufferPeak = 0.0f;
    for (const float sample : buffer.storage) {
      // This has to come before the maximum: std::max(bufferPeak, NaN) returns bufferPeak, so a
      // NaN would vanish from the peak unseen.
      ASSERT_TRUE(std::isfinite(sample)) << "buffer " << b;
      bufferPeak = std::max(bufferPeak, std::fabs(sample));
    }
    peak = std::max(peak, bufferPeak);
    // Taken once, from the first buffer without input; lastSilentPeak is overwritten each time and
    // ends as the final buffer's.
    firstSilentPeak = b == kLoud ? bufferPeak : firstSilentPeak;
    lastSilentPeak = bufferPeak;
  }
  EXPECT_LE(peak, bound);
  // Asks only for a halving across the silent part, since the slowest band here, at 0.1 Hz, has a
  // time constant of about 1.6 s. An output already at zero passes as well.
  EXPECT_LE(lastSilentPeak, 0.5f * firstSilentPeak) << "first silent buffer's peak " << firstSilentPeak;
}

// For the 0.1 Hz case the angular frequency per sample is 2 pi x 0.1 / 48000 = 1.3e-5. The
// low-pass denominator's coefficients then sum to about its square, 1.7e-10, far less than the
// 1.2e-7 between neighbouring floats just below 2.
INSTANTIATE_TEST_SUITE_P(
    Bands, EQBandFarBelowTheRate,
    ::testing::Values(FarBelowCase{"LowPassAtATenthOfAHertz", 0, 0.1f, 0.0f, 48000},
                      FarBelowCase{"LowPassAtOneHertz", 0, 1.0f, 0.0f, 48000},
                      FarBelowCase{"LowPassAtFourHertzAt192kHz", 0, 4.0f, 0.0f, 192000},
                      FarBelowCase{"LowShelfOfTwelveDbAtHalfAHertz", 4, 0.5f, 12.0f, 48000},
                      FarBelowCase{"HighShelfOfMinusTwelveDbAtHalfAHertz", 5, 0.5f, -12.0f, 48000}),
    [](const auto& info) { return std::string(info.param.name); });
