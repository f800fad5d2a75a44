// Every built-in effect fed values a designer's tools may write into a bank or a game
// parameter may drive to its curve's end: gains and filter boosts of hundreds of dB or
// not a number, a feedback past 100 %, a reverb's width, diffusion or tuning that is not
// a number or lies far outside its range.
// Whatever the value, what leaves the effect stays a number: one NaN or infinity
// reaching a bus poisons every bus after it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "support/sound/ParamBlocks.h"
#include "support/sound/PluginTestSupport.h"

namespace {

using quill::test::DelayBlock;
using quill::test::EQBlock;
using quill::test::FakeEffectContext;
using quill::test::FakePluginAlloc;
using quill::test::LimiterBlock;
using quill::test::MakeFormat;
using quill::test::ModalBlock;
using quill::test::ReverbBlock;
using quill::test::TestBuffer;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct ValueCase {
  const char* name;
  SND::SndCreatePluginCallback createFx;
  SND::SndCreateParamCallback createParams;
  std::function<std::vector<uint8_t>()> block;
  uint32_t mask;
  // A game parameter set after the block, when the case has one.
  int16_t paramId = -1;
  float paramValue = 0.0f;
  // Enough buffers for whatever the value does to build up.
  uint32_t buffers = 8;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.name;
}

// The block written from `start` changed by `change`.
template <class Block>
std::function<std::vector<uint8_t>()> With(std::function<void(Block&)> change, Block start = Block{}) {
  return [change, start] {
    Block block = start;
    change(block);
    return block.Write();
  };
}

std::function<std::vector<uint8_t>()> Modal(std::function<void(ModalBlock&)> change) {
  ModalBlock oneMode;
  oneMode.modes = {{440.0f, 0.0f, 5.0f}};
  return With<ModalBlock>(std::move(change), oneMode);
}

// An effect and its parameters made by their creation functions and set up from a
// block as a bank hands it over; both terminated by Term, or at the end of the test.
class MadeEffect {
public:
  MadeEffect() = default;
  MadeEffect(const MadeEffect&) = delete;
  MadeEffect& operator=(const MadeEffect&) = delete;
  ~MadeEffect() { Term(); }

  ::testing::AssertionResult Make(SND::SndCreatePluginCallback createFx,
                                  SND::SndCreateParamCallback createParams, const std::vector<uint8_t>& block,
                                  uint32_t mask) {
    params = createParams(&alloc);
    if (params == nullptr) {
      return ::testing::AssertionFailure() << "no parameters made";
    }
    if (params->Init(&alloc, block.data(), static_cast<uint32_t>(block.size())) != SND_Success) {
      return ::testing::AssertionFailure() << "the parameters refused the block";
    }
    fx = static_cast<SND::ISndInPlaceEffectPlugin*>(createFx(&alloc));
    if (fx == nullptr) {
      return ::testing::AssertionFailure() << "no effect made";
    }
    if (fx->Init(&alloc, &context, params, MakeFormat(mask)) != SND_Success) {
      return ::testing::AssertionFailure() << "the effect refused its set-up";
    }
    fx->Reset();
    return ::testing::AssertionSuccess();
  }
  void Term() {
    if (fx != nullptr) {
      fx->Term(&alloc);
      fx = nullptr;
    }
    if (params != nullptr) {
      params->Term(&alloc);
      params = nullptr;
    }
  }

  FakePluginAlloc alloc;
  FakeEffectContext context;
  SND::ISndPluginParam* params = nullptr;
  SND::ISndInPlaceEffectPlugin* fx = nullptr;
};

const ValueCase kCases[] = {
    {"DelayOutputLevelOfAThousandDb", SND::CreateDelayFX, SND::CreateDelayFXParams,
     With<DelayBlock>([](DelayBlock& b) { b.delayTime = 0.01f, b.outputDb = 1000.0f; }), 0x3},
    {"DelayOutputLevelNaN", SND::CreateDelayFX, SND::CreateDelayFXParams,
     With<DelayBlock>([](DelayBlock& b) { b.delayTime = 0.01f, b.outputDb = kNaN; }), 0x3},
    {"DelayOutputLevelInfiniteFromAGameParameter", SND::CreateDelayFX, SND::CreateDelayFXParams,
     With<DelayBlock>([](DelayBlock& b) { b.delayTime = 0.01f; }), 0x3, 3, kInf},
    {"DelayWetDryNaN", SND::CreateDelayFX, SND::CreateDelayFXParams,
     With<DelayBlock>([](DelayBlock& b) { b.delayTime = 0.01f, b.wetDryPct = kNaN; }), 0x3},
    {"DelayFeedbackNaN", SND::CreateDelayFX, SND::CreateDelayFXParams, With<DelayBlock>([](DelayBlock& b) {
       b.delayTime = 0.01f, b.feedbackPct = kNaN, b.feedbackEnabled = 1;
     }),
     0x3},
    {"DelayFeedbackInfiniteFromAGameParameter", SND::CreateDelayFX, SND::CreateDelayFXParams,
     With<DelayBlock>(
         [](DelayBlock& b) { b.delayTime = 0.01f, b.feedbackPct = 50.0f, b.feedbackEnabled = 1; }),
     0x3, 1, kInf},
    // Half as loud again at every echo: far past any float within a few seconds.
    {"DelayFeedbackOfOneHundredAndFiftyPercent", SND::CreateDelayFX, SND::CreateDelayFXParams,
     With<DelayBlock>(
         [](DelayBlock& b) { b.delayTime = 0.01f, b.feedbackPct = 150.0f, b.feedbackEnabled = 1; }),
     0x3, -1, 0.0f, 400},
    {"LimiterOutputGainOfAThousandDb", SND::CreatePeakLimiterFX, SND::CreatePeakLimiterFXParams,
     With<LimiterBlock>([](LimiterBlock& b) { b.outputDb = 1000.0f; }), 0x3},
    {"LimiterOutputGainNaN", SND::CreatePeakLimiterFX, SND::CreatePeakLimiterFXParams,
     With<LimiterBlock>([](LimiterBlock& b) { b.outputDb = kNaN; }), 0x3},
    {"EQOutputLevelOfAThousandDb", SND::CreateParametricEQFX, SND::CreateParametricEQFXParams,
     With<EQBlock>([](EQBlock& b) { b.outputDb = 1000.0f; }), 0x3},
    {"EQOutputLevelNaNFromAGameParameter", SND::CreateParametricEQFX, SND::CreateParametricEQFXParams,
     With<EQBlock>([](EQBlock&) {}), 0x3, 15, kNaN},
    {"ReverbDryLevelOfAThousandDb", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock& b) { b.dryDb = 1000.0f; }), 0x3},
    {"ReverbLevelNaN", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock& b) { b.reverbDb = kNaN; }), 0x3},
    {"EQShelvesOfSevenHundredDb", SND::CreateParametricEQFX, SND::CreateParametricEQFXParams,
     With<EQBlock>([](EQBlock& b) {
       b.bands[0] = {4, 700.0f, 1000.0f, 1.0f, 1};
       b.bands[1] = {5, 700.0f, 1000.0f, 1.0f, 1};
     }),
     0x3},
    {"ReverbToneFilterOfSevenHundredDb", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock& b) {
       b.filtersEnabled = 1;
       b.filters[0] = {700.0f, 1000.0f, 1.0f};
       b.filters[2] = {700.0f, 1000.0f, 1.0f};
     }),
     0x3},
    {"ReverbDiffusionNaN", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock& b) { b.diffusion = kNaN; }), 0x3},
    {"ReverbDiffusionNaNFromAGameParameter", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock&) {}), 0x3F, 15, kNaN},
    {"ReverbStereoWidthNaN", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock& b) { b.stereoWidth = kNaN; }), 0x3},
    {"ReverbStereoWidthInfiniteFromAGameParameter", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock&) {}), 0x3F, 16, kInf},
    {"ReverbStereoWidthMinusInfiniteFromAGameParameter", SND::CreateRoomReverbFX,
     SND::CreateRoomReverbFXParams, With<ReverbBlock>([](ReverbBlock&) {}), 0x3, 16, -kInf},
    {"ReverbDCBlockerFrequencyNaN", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock& b) { b.tuning[8] = kNaN; }), 0x3F},
    {"ReverbDCBlockerFrequencyAboveTheRate", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock& b) { b.tuning[8] = 100000.0f; }), 0x3},
    {"ReverbDCBlockerFrequencyNegative", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock& b) { b.tuning[8] = -100000.0f; }), 0x3F},
    {"ModalOutputGainOfAThousandDb", SND::CreateModalSynth, SND::CreateModalSynthParams,
     Modal([](ModalBlock& b) { b.outputDb = 1000.0f; }), 0x4},
    {"ModalDryGainNaN", SND::CreateModalSynth, SND::CreateModalSynthParams,
     Modal([](ModalBlock& b) { b.dryDb = kNaN; }), 0x4},
    {"ModalNormalisationNaN", SND::CreateModalSynth, SND::CreateModalSynthParams,
     Modal([](ModalBlock& b) { b.normalisationDb = kNaN; }), 0x4},
    {"ModalNormalisationOfMinusAThousandDb", SND::CreateModalSynth, SND::CreateModalSynthParams,
     Modal([](ModalBlock& b) { b.normalisationDb = -1000.0f; }), 0x4},
    {"ModalGainRangeInfinite", SND::CreateModalSynth, SND::CreateModalSynthParams, Modal([](ModalBlock& b) {
       b.modes.push_back({880.0f, 0.0f, 5.0f});
       b.randGain = 1, b.gainRangeDb = kInf;
     }),
     0x4},
};

class EffectValueFromABank : public ::testing::TestWithParam<ValueCase> {};

TEST_P(EffectValueFromABank, KeepsEverySampleItPassesOnANumber) {
  const ValueCase& c = GetParam();
  MadeEffect effect;
  ASSERT_TRUE(effect.Make(c.createFx, c.createParams, c.block(), c.mask));
  if (c.paramId >= 0) {
    ASSERT_EQ(effect.params->SetParam(c.paramId, &c.paramValue, sizeof c.paramValue), SND_Success);
  }

  // A loud start, then silence: a gain that is not a number, or infinite, shows on
  // either (infinity times 0 is NaN).
  quill::test::Noise noise;
  TestBuffer buffer(c.mask);
  uint32_t firstBad = UINT32_MAX;
  for (uint32_t b = 0; b < c.buffers && firstBad == UINT32_MAX; ++b) {
    buffer.Clear();
    buffer.buffer.validFrames = 1024;
    buffer.buffer.status = SND_DataReady;
    if (b == 0) {
      for (float& sample : buffer.storage) {
        sample = 0.5f * noise.Next();
      }
    }
    effect.fx->Execute(&buffer.buffer);
    for (size_t i = 0; i < buffer.storage.size(); ++i) {
      if (!std::isfinite(buffer.storage[i])) {
        firstBad = b;
        ADD_FAILURE() << "buffer " << b << " sample " << i << " is " << buffer.storage[i];
        break;
      }
    }
  }
  effect.Term();
  EXPECT_TRUE(effect.alloc.live.empty());
}

INSTANTIATE_TEST_SUITE_P(Values, EffectValueFromABank, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// One sample that is not a number, or infinite, reaching an effect from upstream: its
// own frame may carry it on, but an effect that keeps it in its filter or delay state
// would put NaN into every buffer after it for as long as the effect lives.
struct BadSampleCase {
  const char* name;
  SND::SndCreatePluginCallback createFx;
  SND::SndCreateParamCallback createParams;
  std::function<std::vector<uint8_t>()> block;
  uint32_t mask;
  float bad;
};

void PrintTo(const BadSampleCase& c, std::ostream* os) {
  *os << c.name;
}

std::function<std::vector<uint8_t>()> EQPeak() {
  return With<EQBlock>([](EQBlock& b) { b.bands[1] = {6, 6.0f, 1000.0f, 2.0f, 1}; });
}

std::function<std::vector<uint8_t>()> EchoingDelay() {
  return With<DelayBlock>(
      [](DelayBlock& b) { b.delayTime = 0.01f, b.feedbackPct = 50.0f, b.feedbackEnabled = 1; });
}

const BadSampleCase kBadSamples[] = {
    {"EQNaN", SND::CreateParametricEQFX, SND::CreateParametricEQFXParams, EQPeak(), 0x3, kNaN},
    {"EQInfinity", SND::CreateParametricEQFX, SND::CreateParametricEQFXParams, EQPeak(), 0x3F, kInf},
    {"ReverbNaN", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock&) {}), 0x3, kNaN},
    {"ReverbInfinity", SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams,
     With<ReverbBlock>([](ReverbBlock&) {}), 0x3F, -kInf},
    {"DelayNaN", SND::CreateDelayFX, SND::CreateDelayFXParams, EchoingDelay(), 0x3, kNaN},
    {"DelayInfinity", SND::CreateDelayFX, SND::CreateDelayFXParams, EchoingDelay(), 0x3, kInf},
    {"ModalNaN", SND::CreateModalSynth, SND::CreateModalSynthParams, Modal([](ModalBlock&) {}), 0x4, kNaN},
    {"ModalInfinity", SND::CreateModalSynth, SND::CreateModalSynthParams, Modal([](ModalBlock&) {}), 0x4,
     kInf},
    {"LimiterNaN", SND::CreatePeakLimiterFX, SND::CreatePeakLimiterFXParams,
     With<LimiterBlock>([](LimiterBlock&) {}), 0x3, kNaN},
    {"LimiterInfinity", SND::CreatePeakLimiterFX, SND::CreatePeakLimiterFXParams,
     With<LimiterBlock>([](LimiterBlock&) {}), 0x3, kInf},
    {"UnlinkedLimiterInfinity", SND::CreatePeakLimiterFX, SND::CreatePeakLimiterFXParams,
     With<LimiterBlock>([](LimiterBlock& b) { b.link = 0; }), 0x3, kInf},
};

class EffectAfterABadSample : public ::testing::TestWithParam<BadSampleCase> {};

TEST_P(EffectAfterABadSample, ComesBackToNumbersAndKeepsWorking) {
  const BadSampleCase& c = GetParam();
  MadeEffect effect;
  ASSERT_TRUE(effect.Make(c.createFx, c.createParams, c.block(), c.mask));

  // Full-scale noise, so that a limiter still working brings it down.
  quill::test::Noise noise;
  TestBuffer buffer(c.mask);
  constexpr uint32_t kBuffers = 24;
  constexpr uint32_t kChecked = 4; // the last ones, half a second after the bad sample
  float loudest = 0.0f;
  uint32_t bad = 0;
  for (uint32_t b = 0; b < kBuffers; ++b) {
    buffer.buffer.validFrames = 1024;
    buffer.buffer.status = SND_DataReady;
    for (float& sample : buffer.storage) {
      sample = noise.Next();
    }
    if (b == 0) {
      buffer.Channel(0)[100] = c.bad;
    }
    effect.fx->Execute(&buffer.buffer);
    if (b + kChecked < kBuffers) {
      continue;
    }
    for (const float sample : buffer.storage) {
      bad += std::isfinite(sample) ? 0 : 1;
      loudest = std::max(loudest, std::fabs(sample));
    }
  }
  EXPECT_EQ(bad, 0u);
  if (c.createFx == SND::CreatePeakLimiterFX) {
    // -12 dB threshold at 10:1: a full-scale peak comes out near -10.8 dB.
    EXPECT_LT(loudest, 0.5f);
  }
  effect.Term();
  EXPECT_TRUE(effect.alloc.live.empty());
}

INSTANTIATE_TEST_SUITE_P(Samples, EffectAfterABadSample, ::testing::ValuesIn(kBadSamples),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
