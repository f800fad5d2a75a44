// The delay as a listener hears it: echoes at the delay time, decaying by the feedback,
// mixed wet against dry, and its tail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/delay/CSndDelayFX.h"
#include "sound/plugins/delay/CSndDelayFXParams.h"
#include "support/sound/ParamBlocks.h"
#include "support/sound/PluginTestSupport.h"

namespace {

using quill::test::FakeEffectContext;
using quill::test::FakePluginAlloc;
using quill::test::MakeFormat;
using quill::test::TestBuffer;

// Owns one delay effect and all it depends on. The parameters are read from the block first
// because Init receives them, and Reset follows Init before any Execute. The destructor body runs
// before the members are destroyed, so Term still has a live allocator to give its memory back to.
struct DelayRig {
  explicit DelayRig(const quill::test::DelayBlock& block, uint32_t mask, bool environmental = false)
      : context(environmental), mask(mask) {
    const auto bytes = block.Write();
    EXPECT_EQ(params.Init(&alloc, bytes.data(), static_cast<uint32_t>(bytes.size())), SND_Success);
    fx = static_cast<CSndDelayFX*>(SND::SndPluginNew<CSndDelayFX>(&alloc));
    // Kept for the test to check, since gtest's fatal assertions cannot be used in a constructor.
    result = fx->Init(&alloc, &context, &params, MakeFormat(mask));
    fx->Reset();
  }
  ~DelayRig() { fx->Term(&alloc); }
  FakePluginAlloc alloc;
  FakeEffectContext context;
  CSndDelayFXParams params;
  CSndDelayFX* fx = nullptr;
  uint32_t mask;
  SNDRESULT result = SND_Fail;
};

struct ImpulseCase {
  const char* name;
  float delaySeconds;
  float feedbackPct;
  uint8_t feedbackOn;
  float wetPct;
  float outputDb;
};

// Without this, gtest would print a failing case as raw bytes.
void PrintTo(const ImpulseCase& c, std::ostream* os) {
  *os << c.name;
}

// The channel layouts the cases run on, by name.
std::string LayoutName(uint32_t mask) {
  // Feeds the generated test names; a mask not listed here falls back to its decimal value, so 0xB
  // would read "mask11".
  switch (mask) {
  case 0x4:
    return "centre";
  case 0x3:
    return "stereo";
  case 0x3F:
    return "surround51";
  }
  return "mask" + std::to_string(mask);
}

// Every impulse case runs on every layout: five cases on three masks give fifteen tests.
class DelayImpulse : public ::testing::TestWithParam<std::tuple<ImpulseCase, uint32_t>> {};

TEST_P(DelayImpulse, EchoesAtTheDelayDecayingByTheFeedback) {
  const auto& [c, mask] = GetParam();
  // The block takes the feedback switch after the wet share and the output level, while
  // ImpulseCase holds it before them, so the fields are passed one by one. The final 1 turns LFE
  // processing on, which lets the 5.1 layout expect the same echoes on all six channels.
  quill::test::DelayBlock block{c.delaySeconds, c.feedbackPct, c.wetPct, c.outputDb, c.feedbackOn, 1};
  DelayRig rig(block, mask);
  ASSERT_EQ(rig.result, SND_Success);
  // At 48 kHz, 0.005 s is 240 frames and 0.01 s is 480.
  const uint32_t delay = static_cast<uint32_t>(c.delaySeconds * 48000.0f);
  const float wet = c.wetPct * 0.01f;
  const float level = std::pow(10.0f, c.outputDb * 0.05f);
  const float feedback = c.feedbackOn ? c.feedbackPct * 0.01f : 0.0f;

  const uint32_t channels = TestBuffer::Count(mask);
  std::vector<std::vector<float>> out(channels);
  // Four buffers of 1024 frames make 4096, enough for 17 echoes at 240 frames or 8 at 480. Only
  // the first buffer holds the impulse, so whatever sounds in the later ones comes from the
  // effect's own delay memory.
  for (int b = 0; b < 4; ++b) {
    TestBuffer buffer(mask);
    if (b == 0) {
      for (uint32_t ch = 0; ch < channels; ++ch) {
        buffer.Channel(ch)[0] = 1.0f;
      }
    }
    rig.fx->Execute(&buffer.buffer);
    for (uint32_t ch = 0; ch < channels; ++ch) {
      out[ch].insert(out[ch].end(), buffer.Channel(ch), buffer.Channel(ch) + 1024);
    }
  }
  for (uint32_t ch = 0; ch < channels; ++ch) {
    SCOPED_TRACE(ch);
    // The first echo carries the wet share at full strength; feedback scales only those after it.
    // For "feedback_half" the expected samples are 0.5 at frame 0, 0.5 at 240, 0.25 at 480 and
    // 0.125 at 720. With feedback off, the second echo is already 0.
    float echo = wet * level;
    for (uint32_t n = 0; n < out[ch].size(); ++n) {
      float expected = 0.0f;
      if (n == 0) {
        expected = (1.0f - wet) * level;
      } else if (n % delay == 0) {
        expected = echo;
        echo *= feedback;
      }
      ASSERT_NEAR(out[ch][n], expected, 1e-6f) << n;
    }
  }
}

const ImpulseCase kImpulseCases[] = {
    {"half_wet_no_feedback", 0.005f, 0.0f, 0, 50.0f, 0.0f},
    {"feedback_half", 0.005f, 50.0f, 1, 50.0f, 0.0f},
    {"feedback_set_but_off", 0.005f, 50.0f, 0, 50.0f, 0.0f},
    {"all_wet_minus_6dB", 0.01f, 80.0f, 1, 100.0f, -6.0f},
    {"all_dry", 0.005f, 50.0f, 1, 0.0f, 0.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, DelayImpulse,
                         ::testing::Combine(::testing::ValuesIn(kImpulseCases),
                                            ::testing::Values(0x4u, 0x3u, 0x3Fu)),
                         [](const auto& info) {
                           // Joins case and layout, for example "feedback_half_stereo", which
                           // keeps the names unique as gtest requires.
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  LayoutName(std::get<1>(info.param));
                         });

struct TailCase {
  float feedbackPct;
  uint8_t on;
  uint32_t tail;
};

TEST(DelayFX, TailLengthFollowsTheFeedback) {
  const TailCase cases[] = {
      {0.0f, 0, 24000},     // one echo
      {50.0f, 0, 24000},    // feedback off
      {50.0f, 1, 239181},   // 60 dB / 6.0206 dB = 9.9658 repeats
      {100.0f, 1, 2400000}, // no decay: 100 repeats
      {150.0f, 1, 2400000},
      // An inverted echo decays by the same steps as an upright one.
      {-50.0f, 1, 239181},
      {-100.0f, 1, 2400000},
      {-150.0f, 1, 2400000},
  };
  for (const TailCase& c : cases) {
    DelayRig rig({0.5f, c.feedbackPct, 50.0f, 0.0f, c.on, 1}, 0x3);
    ASSERT_EQ(rig.fx->GetDelayLength(), 24000u);
    // For 50 % feedback, 9.9658 repeats of 24000 frames come to about 239179; the margin of 3
    // frames absorbs rounding in the logarithm.
    EXPECT_NEAR(static_cast<double>(rig.fx->GetTailLength()), c.tail, 3.0) << c.feedbackPct;
  }
}

TEST(DelayFX, InputEndKeepsTheVoiceForOneDelayOfSilencePadding) {
  DelayRig rig({0.1f, 0.0f, 50.0f, 0.0f, 0, 1}, 0x3); // 4800 frames: 5 buffers
  int dataReady = 0;
  for (int b = 0; b < 8; ++b) {
    TestBuffer buffer(0x3);
    // An empty buffer marked as the end of input, set up afresh on each pass because the buffer is
    // local to the loop.
    buffer.buffer.validFrames = 0;
    buffer.buffer.status = SND_NoMoreData;
    rig.fx->Execute(&buffer.buffer);
    dataReady += buffer.buffer.status == SND_DataReady;
  }
  // Four buffers cover 4096 of the 4800 frames, so more must follow; the fifth reaches 5120 and
  // the end of data can stand.
  EXPECT_EQ(dataReady, 4);
}

TEST(DelayFX, UnprocessedLfeIsSilencedOnlyOnAnEnvironmentalBus) {
  for (const bool environmental : {false, true}) {
    // Mask 0xB is left, right and LFE, so channel 2 is the LFE, and the last 0 in the block leaves
    // it unprocessed. The first echo is due at frame 240, so sample 0 of the left channel shows
    // the dry share alone.
    DelayRig rig({0.005f, 0.0f, 50.0f, 0.0f, 0, 0}, 0xB, environmental);
    TestBuffer buffer(0xB);
    for (uint32_t ch = 0; ch < 3; ++ch) {
      std::fill_n(buffer.Channel(ch), 1024, 1.0f);
    }
    rig.fx->Execute(&buffer.buffer);
    // Wet only on an environmental bus: the delayed channels start silent.
    EXPECT_FLOAT_EQ(buffer.Channel(0)[0], environmental ? 0.0f : 0.5f);
    EXPECT_FLOAT_EQ(buffer.Channel(2)[0], environmental ? 0.0f : 1.0f);
    EXPECT_FLOAT_EQ(buffer.Channel(2)[1023], environmental ? 0.0f : 1.0f);
  }
}

TEST(DelayFX, WetDryChangeRampsAcrossTheNextBufferForEveryChannel) {
  // The delay of 4800 frames is longer than the buffer, so no echo arrives and the output is the
  // dry share by itself.
  DelayRig rig({0.1f, 0.0f, 50.0f, 0.0f, 0, 1}, 0x3);
  const float wet = 100.0f;
  ASSERT_EQ(rig.params.SetParam(CSndDelayFXParams::kWetDryMix, &wet, sizeof wet), SND_Success);
  TestBuffer buffer(0x3);
  std::fill(buffer.storage.begin(), buffer.storage.end(), 1.0f);
  rig.fx->Execute(&buffer.buffer);
  for (uint32_t ch = 0; ch < 2; ++ch) {
    for (const uint32_t n : {0u, 511u, 1023u}) {
      // The wet share climbs from 0.5 to 1 in 1024 equal steps, the first taken on frame 0. At
      // frame 511 it is 0.75, leaving 0.25 dry, and at frame 1023 it is 1, leaving nothing. Both
      // channels must follow the same ramp, not one ramp continued from channel to channel.
      const float w = 0.5f + 0.5f * static_cast<float>(n + 1) / 1024.0f;
      EXPECT_NEAR(buffer.Channel(ch)[n], 1.0f - w, 1e-5f) << ch << " " << n;
    }
  }
}

TEST(DelayFX, ChangingTheDelayTimeRestartsTheEchoFromSilence) {
  // Fully wet, so any sound in the second buffer could only be an echo of the first.
  DelayRig rig({0.01f, 0.0f, 100.0f, 0.0f, 0, 1}, 0x4);
  TestBuffer first(0x4);
  std::fill_n(first.Channel(0), 1024, 1.0f);
  rig.fx->Execute(&first.buffer);
  const float t = 0.015f;
  EXPECT_EQ(rig.params.SetParam(CSndDelayFXParams::kDelayTime, &t, sizeof t), SND_Success);
  TestBuffer second(0x4);
  rig.fx->Execute(&second.buffer);
  // 0.015 s is 720 frames, shorter than the buffer, so old samples kept in the delay memory would
  // show up within it.
  EXPECT_EQ(rig.fx->GetDelayLength(), 720u);
  for (uint32_t n = 0; n < 1024; ++n) {
    ASSERT_EQ(second.Channel(0)[n], 0.0f) << n;
  }
}

struct SilenceCase {
  const char* name;
  float feedbackPct;
};

void PrintTo(const SilenceCase& c, std::ostream* os) {
  *os << c.name;
}

class DelayFallsSilent : public ::testing::TestWithParam<SilenceCase> {};

// A delay on a bus runs for as long as the bus lives. Once its input has gone silent its
// echoes die away, and what it hands on is silence itself, not numbers circling far below
// hearing that every stage after it works through many times slower.
TEST_P(DelayFallsSilent, AfterItsEchoesHaveDiedAway) {
  DelayRig rig({0.001f, GetParam().feedbackPct, 50.0f, 0.0f, 1, 1}, 0x3); // 48 frames
  quill::test::Noise noise;
  TestBuffer buffer(0x3);
  for (float& s : buffer.storage) {
    s = noise.Next();
  }
  rig.fx->Execute(&buffer.buffer);
  // Enough for an echo falling by 1 % each time to fall 500 dB.
  for (int b = 0; b < 1000; ++b) {
    // The effect writes its output over its input, so without clearing, the echoes would be fed
    // back in as new sound. 1000 buffers of 1024 frames make about 21333 trips round a 48-frame
    // delay.
    buffer.Clear();
    buffer.buffer.validFrames = 1024;
    buffer.buffer.status = SND_DataReady;
    rig.fx->Execute(&buffer.buffer);
  }
  for (size_t n = 0; n < buffer.storage.size(); ++n) {
    ASSERT_EQ(buffer.storage[n], 0.0f) << "sample " << n;
  }
}

const SilenceCase kSilenceCases[] = {
    {"Feedback90", 90.0f},
    {"Feedback99", 99.0f},
    {"InvertedFeedback90", -90.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, DelayFallsSilent, ::testing::ValuesIn(kSilenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DelayFX, AZeroDelayPassesTheBufferThroughAndAFailedAllocationIsReported) {
  DelayRig zero({0.0f, 0.0f, 50.0f, 0.0f, 0, 1}, 0x3);
  TestBuffer buffer(0x3);
  // An odd sample value, frame count and status are planted so that any change by the effect
  // shows.
  buffer.Channel(0)[3] = 0.7f;
  buffer.buffer.status = SND_NoMoreData;
  buffer.buffer.validFrames = 10;
  zero.fx->Execute(&buffer.buffer);
  EXPECT_EQ(buffer.Channel(0)[3], 0.7f);
  EXPECT_EQ(buffer.buffer.validFrames, 10);
  EXPECT_EQ(buffer.buffer.status, SND_NoMoreData);

  FakePluginAlloc alloc;
  CSndDelayFXParams params;
  EXPECT_EQ(params.Init(&alloc, nullptr, 0), SND_Success);
  // Created before failAfter is set, so the refused allocation is one made inside Init.
  CSndDelayFX* fx = SND::SndPluginNew<CSndDelayFX>(&alloc);
  alloc.failAfter = 0;
  EXPECT_EQ(fx->Init(&alloc, nullptr, &params, MakeFormat(0x3)), SND_InsufficientMemory);
  const float t = -3.0f; // a negative time is no delay, not a huge one
  EXPECT_EQ(params.SetParam(CSndDelayFXParams::kDelayTime, &t, sizeof t), SND_Success);
  alloc.failAfter = -1;
  TestBuffer pass(0x3);
  // Execute must cope with an effect whose Init failed and which has no delay memory.
  fx->Execute(&pass.buffer);
  EXPECT_EQ(fx->GetDelayLength(), 0u);
  fx->Term(&alloc);
  // The parameter object is still in scope here, so this also shows that it holds no block from
  // the allocator.
  EXPECT_TRUE(alloc.live.empty());
}

} // namespace
