// The modal synth: mono only, its modes ringing at their frequencies, the mode count
// and randomisation rules, and ringing out after the input ends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/system/Random.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/modal/CSndModalSynth.h"
#include "sound/plugins/modal/CSndModalSynthParams.h"
#include "support/sound/ParamBlocks.h"
#include "support/sound/PluginTestSupport.h"

namespace {

using quill::test::FakePluginAlloc;
using quill::test::MakeFormat;
using quill::test::ModalBlock;
using quill::test::TestBuffer;

struct ModalRig {
  explicit ModalRig(const ModalBlock& block, uint32_t mask = 0x4) {
    params = SND::SndPluginNew<CSndModalSynthParams>(&alloc);
    const auto bytes = block.Write();
    paramsResult = params->Init(&alloc, bytes.data(), static_cast<uint32_t>(bytes.size()));
    fx = SND::SndPluginNew<CSndModalSynth>(&alloc);
    result = fx->Init(&alloc, nullptr, params, MakeFormat(mask));
    fx->Reset();
  }
  ~ModalRig() {
    fx->Term(&alloc);
    params->Term(&alloc);
  }
  FakePluginAlloc alloc;
  CSndModalSynthParams* params = nullptr;
  CSndModalSynth* fx = nullptr;
  SNDRESULT paramsResult = SND_Fail;
  SNDRESULT result = SND_Fail;
};

// Magnitude of one frequency in a signal (Goertzel).
double Magnitude(const std::vector<float>& x, double hz) {
  const double w = 2.0 * M_PI * hz / 48000.0;
  double s1 = 0.0, s2 = 0.0;
  for (float v : x) {
    const double s = v + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return std::sqrt(s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2);
}

TEST(ModalSynth, RefusesEverythingButOneCentreChannel) {
  ModalBlock block;
  block.modes = {{440.0f, 0.0f, 5.0f}};
  for (const uint32_t mask : {0x3u, 0x3Fu, 0x1u, 0xCu}) {
    ModalRig rig(block, mask);
    EXPECT_EQ(rig.result, SND_UnsupportedChannelConfig) << mask;
  }
  ModalRig mono(block, 0x4);
  EXPECT_EQ(mono.result, SND_Success);
}

TEST(ModalSynth, ModesRingAtTheirFrequencies) {
  ModalBlock block;
  block.dryDb = -200.0f; // the resonance alone
  block.modes = {{440.0f, 1.0f, 4.0f},
                 {1250.0f, 2.0f, 4.0f},
                 {3100.0f, 3.0f, 4.0f},
                 {7000.0f, 4.0f, 4.0f},
                 {9500.0f, 5.0f, 4.0f}};
  ModalRig rig(block);
  ASSERT_EQ(rig.result, SND_Success);
  ASSERT_EQ(rig.fx->GetActiveModes(), 5u);
  std::vector<float> out;
  for (int b = 0; b < 8; ++b) {
    TestBuffer buffer(0x4);
    if (b == 0) {
      buffer.Channel(0)[0] = 1.0f;
    }
    rig.fx->Execute(&buffer.buffer);
    out.insert(out.end(), buffer.Channel(0), buffer.Channel(0) + 1024);
  }
  for (const auto& mode : block.modes) {
    const double at = Magnitude(out, mode.frequency);
    // A 4 Hz wide resonance: 10 % off its frequency there is at least 20 dB less.
    EXPECT_GT(at, 10.0 * Magnitude(out, mode.frequency * 1.1)) << mode.frequency;
    EXPECT_GT(at, 10.0 * Magnitude(out, mode.frequency * 0.9)) << mode.frequency;
  }
  EXPECT_GT(Magnitude(out, 440.0), 10.0 * Magnitude(out, 800.0));
}

TEST(ModalSynth, ModePercentageRoundsTheCountToTheNearest) {
  struct {
    float percentage;
    uint32_t active;
  } const cases[] = {{100.0f, 5}, {50.0f, 3}, {20.0f, 1}, {9.0f, 0}, {250.0f, 5}, {-40.0f, 0}};
  for (const auto& c : cases) {
    ModalBlock block;
    block.percentage = c.percentage;
    block.modes.assign(5, {500.0f, 0.0f, 10.0f});
    ModalRig rig(block);
    EXPECT_EQ(rig.fx->GetActiveModes(), c.active) << c.percentage;
  }
}

TEST(ModalSynth, WithoutRandomisationTwoInitsGiveIdenticalCoefficients) {
  ModalBlock block;
  block.randFreq = block.randBw = block.randGain = 1; // on, but with nothing to vary by
  block.modes = {{300.0f, 0.0f, 3.0f}, {900.0f, 0.0f, 7.0f}, {2000.0f, 0.0f, 11.0f}};
  ModalRig a(block), b(block);
  for (uint32_t m = 0; m < 3; ++m) {
    float ga, a1a, a2a, gb, a1b, a2b;
    a.fx->GetModeCoefs(m, ga, a1a, a2a);
    b.fx->GetModeCoefs(m, gb, a1b, a2b);
    EXPECT_EQ(ga, gb);
    EXPECT_EQ(a1a, a1b);
    EXPECT_EQ(a2a, a2b);
    EXPECT_EQ(ga, 0.5f);
  }
}

TEST(ModalSynth, RandomisationDropsModesPastNyquistRaisesLowOnesAndSpreadsEveryPair) {
  plat::SRand(4242);
  ModalBlock block;
  block.freqOffset = 100.0f; // one octave up, no spread
  block.randFreq = 1;
  block.randGain = 1;
  block.gainRangeDb = 6.0f;
  block.modes = {{5.0f, 0.0f, 1.0f},
                 {15000.0f, 0.0f, 1.0f},
                 {1000.0f, 0.0f, 1.0f},
                 {13000.0f, 0.0f, 1.0f},
                 {2000.0f, 0.0f, 1.0f}};
  ModalRig rig(block);
  const CSndModalSynthParams& p = *rig.params;
  // 15000 and 13000 Hz double past 24000 Hz and are dropped; 10 Hz is raised to 20 Hz.
  ASSERT_EQ(p.m_uModeCount, 3u);
  std::vector<float> freqs;
  for (uint32_t m = 0; m < p.m_uModeCount; ++m) {
    freqs.push_back(p.m_pModes[m].fFrequency);
  }
  std::sort(freqs.begin(), freqs.end());
  EXPECT_EQ(freqs, (std::vector<float>{20.0f, 2000.0f, 4000.0f}));
  // One whole pair: its two offsets mirror each other within the range; the odd mode
  // out keeps 0.
  EXPECT_EQ(p.m_pModes[0].fGainOffset, -p.m_pModes[1].fGainOffset);
  EXPECT_LE(std::fabs(p.m_pModes[0].fGainOffset), 6.0f);
  EXPECT_EQ(p.m_pModes[2].fGainOffset, 0.0f);
}

struct RateCase {
  const char* name;
  uint32_t rate;
};

void PrintTo(const RateCase& c, std::ostream* os) {
  *os << c.name;
}

class ModalSynthAtALowRate : public ::testing::TestWithParam<RateCase> {};

// A bank's media may carry any rate but 0, and the synth rings out through a 20 Hz
// high-pass whatever the rate. Below 40 pi Hz its corner lies past half the rate: the
// coefficient taken as it comes fell below -1 there (minus infinity at a rate of 0),
// and the ring-out grew without bound, to infinity and NaN, and never ended. Whatever
// the rate, an impulse rings out in numbers no larger than its own path can give (dry
// 1, plus a mode of gain 0.5 whose two poles, of radius at most 0.91 at these rates,
// give an impulse response summing to under 1 / (1 - 0.91)^2, taken twice by the
// mode's y[n] - y[n-2]; the high-pass's difference doubles the whole at most), and the
// voice ends.
TEST_P(ModalSynthAtALowRate, RingsOutInNumbersAndEnds) {
  ModalBlock block;
  block.modes = {{10.0f, 0.0f, 2.0f}};
  CSndModalSynthParams* params = nullptr;
  FakePluginAlloc alloc;
  params = SND::SndPluginNew<CSndModalSynthParams>(&alloc);
  const auto bytes = block.Write();
  ASSERT_EQ(params->Init(&alloc, bytes.data(), static_cast<uint32_t>(bytes.size())), SND_Success);
  CSndModalSynth* fx = SND::SndPluginNew<CSndModalSynth>(&alloc);
  ASSERT_EQ(fx->Init(&alloc, nullptr, params, MakeFormat(0x4, GetParam().rate)), SND_Success);
  fx->Reset();
  constexpr float kBound = 2.0f * (1.0f + 0.5f * 2.0f / ((1.0f - 0.91f) * (1.0f - 0.91f)));
  int buffers = 0;
  bool ended = false;
  for (; buffers < 50 && !ended; ++buffers) {
    TestBuffer buffer(0x4);
    buffer.Channel(0)[0] = buffers == 0 ? 1.0f : 0.0f;
    buffer.buffer.validFrames = buffers == 0 ? 1 : 0;
    buffer.buffer.status = SND_NoMoreData;
    fx->Execute(&buffer.buffer);
    for (const float sample : buffer.storage) {
      ASSERT_LE(std::fabs(sample), kBound) << "buffer " << buffers;
    }
    ended = buffer.buffer.status == SND_NoMoreData;
  }
  EXPECT_TRUE(ended) << "still ringing after " << buffers << " buffers";
  fx->Term(&alloc);
  params->Term(&alloc);
  EXPECT_TRUE(alloc.live.empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, ModalSynthAtALowRate,
                         ::testing::Values(RateCase{"FiftyHertz", 50}, RateCase{"SixtyTwoHertz", 62},
                                           RateCase{"Zero", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModalSynth, RingsOutAfterTheInputEndsUntilBelowMinus72dB) {
  ModalBlock block;
  block.modes = {{500.0f, 0.0f, 20.0f}};
  ModalRig rig(block);
  TestBuffer first(0x4);
  first.Channel(0)[0] = 1.0f;
  first.buffer.validFrames = 1;
  first.buffer.status = SND_NoMoreData;
  rig.fx->Execute(&first.buffer);
  EXPECT_EQ(first.buffer.validFrames, 1024); // padded
  EXPECT_EQ(first.buffer.status, SND_DataReady);
  int buffers = 1;
  for (; buffers < 200; ++buffers) {
    TestBuffer buffer(0x4);
    buffer.buffer.validFrames = 0;
    buffer.buffer.status = SND_NoMoreData;
    rig.fx->Execute(&buffer.buffer);
    if (buffer.buffer.status == SND_NoMoreData) {
      break;
    }
  }
  // 20 Hz bandwidth decays about 546 dB per second: -72 dB of power within a few buffers.
  EXPECT_GT(buffers, 1);
  EXPECT_LT(buffers, 12);
}

// A mode whose bandwidth gives it no decay at all (none, a negative one, or one too
// narrow for a float's radius to fall below 1) would ring at full strength for ever,
// and the voice it rings in, kept while its output stays audible, would never end. The
// synth's other modes ring out as usual and the voice ends.
struct UndampedCase {
  const char* name;
  float bandwidth;
};

void PrintTo(const UndampedCase& c, std::ostream* os) {
  *os << c.name;
}

class ModalUndampedMode : public ::testing::TestWithParam<UndampedCase> {};

TEST_P(ModalUndampedMode, LetsTheVoiceEndAfterItsInput) {
  ModalBlock block;
  block.modes = {{500.0f, 0.0f, 20.0f}, {1200.0f, 0.0f, GetParam().bandwidth}};
  ModalRig rig(block);
  ASSERT_EQ(rig.result, SND_Success);
  int buffers = 0;
  for (; buffers < 400; ++buffers) {
    TestBuffer buffer(0x4);
    buffer.Channel(0)[0] = buffers == 0 ? 1.0f : 0.0f;
    buffer.buffer.validFrames = buffers == 0 ? 1 : 0;
    buffer.buffer.status = SND_NoMoreData;
    rig.fx->Execute(&buffer.buffer);
    for (const float sample : buffer.storage) {
      ASSERT_TRUE(std::isfinite(sample)) << "buffer " << buffers;
    }
    if (buffer.buffer.status == SND_NoMoreData) {
      break;
    }
  }
  // The 20 Hz band alone is below -72 dB within a dozen buffers.
  EXPECT_LT(buffers, 12);
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, ModalUndampedMode,
                         ::testing::Values(UndampedCase{"None", 0.0f}, UndampedCase{"Negative", -5.0f},
                                           UndampedCase{"TooNarrowForAFloat", 1.0e-4f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Init without a block gives every default, whatever the object held before, and
// gives the old mode table back to the allocator.
// While its input goes on in silence (a pause in a long sound, or a mono bus), the modes
// die away, and what the synth hands on is silence itself, not numbers circling far
// below hearing that it and every stage after it work through many times slower.
TEST(ModalSynth, FallsSilentOnceItsModesHaveDiedAway) {
  ModalBlock block;
  block.modes = {{440.0f, 0.0f, 5.0f}, {3000.0f, 0.0f, 5.0f}, {1000.0f, 0.0f, 50.0f}};
  ModalRig rig(block);
  ASSERT_EQ(rig.result, SND_Success);
  TestBuffer buffer(0x4);
  buffer.Channel(0)[0] = 1.0f;
  rig.fx->Execute(&buffer.buffer);
  // Enough for the narrowest mode to fall 500 dB, and more.
  for (int b = 0; b < 600; ++b) {
    buffer.Clear();
    buffer.buffer.validFrames = 1024;
    buffer.buffer.status = SND_DataReady;
    rig.fx->Execute(&buffer.buffer);
  }
  for (uint32_t n = 0; n < 1024; ++n) {
    ASSERT_EQ(buffer.Channel(0)[n], 0.0f) << "sample " << n;
  }
}

TEST(ModalSynthParams, InitWithoutABlockRestoresEveryDefault) {
  FakePluginAlloc alloc;
  CSndModalSynthParams params;
  ModalBlock block;
  block.dryDb = -6.0f;
  block.outputDb = -12.0f;
  block.freqOffset = 10.0f;
  block.freqRange = 20.0f;
  block.bwOffset = 30.0f;
  block.bwRange = 40.0f;
  block.gainRangeDb = 3.0f;
  block.percentage = 50.0f;
  block.normalisationDb = 6.0f;
  block.modes = {{100.0f, 0.0f, 2.0f}, {200.0f, 0.0f, 4.0f}};
  const auto bytes = block.Write();
  ASSERT_EQ(params.Init(&alloc, bytes.data(), static_cast<uint32_t>(bytes.size())), SND_Success);
  ASSERT_EQ(params.m_uModeCount, 2u);

  ASSERT_EQ(params.Init(&alloc, nullptr, 0), SND_Success);
  EXPECT_EQ(params.m_fDryGain, 1.0f);
  EXPECT_EQ(params.m_fOutputGain, 1.0f);
  for (const float v : {params.m_fFrequencyOffset, params.m_fFrequencyRange, params.m_fBandwidthOffset,
                        params.m_fBandwidthRange, params.m_fGainRange, params.m_fNormalisation}) {
    EXPECT_EQ(v, 0.0f);
  }
  EXPECT_EQ(params.m_fModePercentage, 100.0f);
  EXPECT_EQ(params.m_bRandomiseFrequency, 1);
  EXPECT_EQ(params.m_bRandomiseBandwidth, 1);
  EXPECT_EQ(params.m_bRandomiseGain, 1);
  EXPECT_EQ(params.m_uModeCount, 0u);
  EXPECT_EQ(params.m_pModes, nullptr);
  EXPECT_TRUE(alloc.live.empty());
}

TEST(ModalSynthParams, ModeBlocksAreReadWholeOrRefused) {
  FakePluginAlloc alloc;
  CSndModalSynthParams params;
  EXPECT_EQ(params.Init(&alloc, nullptr, 0), SND_Success);
  EXPECT_EQ(params.m_fModePercentage, 100.0f);
  EXPECT_EQ(params.m_uModeCount, 0u);

  ModalBlock block;
  block.normalisationDb = 6.0f;
  block.modes = {{100.0f, 1.0f, 2.0f}, {200.0f, 3.0f, 4.0f}};
  plat::ByteWriter w;
  block.WriteModes(w);
  const auto modes = w.Take();
  ASSERT_EQ(
      params.SetParam(CSndModalSynthParams::kModeBlock, modes.data(), static_cast<uint32_t>(modes.size())),
      SND_Success);
  ASSERT_EQ(params.m_uModeCount, 2u);
  EXPECT_EQ(params.m_pModes[1].fBandwidth, 4.0f);
  EXPECT_EQ(params.m_fNormalisation, 6.0f);
  // A count that promises more modes than follow is refused and the table stays.
  EXPECT_EQ(params.SetParam(CSndModalSynthParams::kModeBlock, modes.data(),
                            static_cast<uint32_t>(modes.size() - 1)),
            SND_InvalidParameter);
  EXPECT_EQ(params.m_uModeCount, 2u);
  const float v = 1.0f;
  EXPECT_EQ(params.SetParam(11, &v, sizeof v), SND_InvalidParameter);

  auto* clone = static_cast<CSndModalSynthParams*>(params.Clone(&alloc));
  ASSERT_EQ(clone->m_uModeCount, 2u);
  EXPECT_NE(clone->m_pModes, params.m_pModes);
  clone->Term(&alloc);
  alloc.failAfter = 1; // the object, not its table
  clone = static_cast<CSndModalSynthParams*>(params.Clone(&alloc));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->m_uModeCount, 0u);
  clone->Term(&alloc);
}

} // namespace

namespace {

// A mode the rate cannot carry (at or past Nyquist, at or below 0 Hz, or not a number)
// reaches the synth unchanged when frequency randomisation is off; it must stay silent
// rather than turn its resonator unstable and flood the output.
TEST(ModalSynth, ModesOutsideTheAudibleBandStaySilentWithoutRandomisation) {
  for (const float hz : {24000.0f, 30000.0f, 47000.0f, 0.0f, -440.0f, NAN}) {
    ModalBlock block;
    block.dryDb = -200.0f;
    block.modes = {{440.0f, 0.0f, 50.0f}, {hz, 0.0f, 50.0f}};
    ModalRig rig(block);
    ASSERT_EQ(rig.result, SND_Success);
    float peak = 0.0f;
    bool finite = true;
    for (int b = 0; b < 40; ++b) {
      TestBuffer buffer(0x4);
      for (uint32_t i = 0; i < 1024; ++i) {
        buffer.Channel(0)[i] = b == 0 ? 0.5f : 0.0f; // one buffer of DC, then silence
      }
      rig.fx->Execute(&buffer.buffer);
      for (uint32_t i = 0; i < 1024; ++i) {
        finite = finite && std::isfinite(buffer.Channel(0)[i]);
        peak = std::max(peak, std::fabs(buffer.Channel(0)[i]));
      }
    }
    EXPECT_TRUE(finite) << hz;
    EXPECT_LT(peak, 10.0f) << hz;
  }
}

} // namespace
