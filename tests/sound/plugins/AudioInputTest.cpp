// The audio-input source plug-in alone: the gain ramp of 100 ms per unit of linear gain,
// one gain per frame whatever the layout, truncation of integer samples, frames the game
// claims beyond the buffer, a voice without a callback, and callbacks changed while the
// audio thread is in one.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/Event.h"
#include "sound/plugins/audioinput/CSndFXSrcAudioInput.h"
#include "sound/plugins/audioinput/CSndFxSrcAudioInputParams.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "support/sound/PluginTestSupport.h"

namespace {

using quill::test::FakePluginAlloc;

// The playing ID 42 is what the ramp test expects the execute callback to receive, and the maximum
// length matches the 1024-frame buffers used here.
class FakeSourceContext final : public SND::ISndSourcePluginContext {
public:
  uint16_t GetNumLoops() const override { return 1; }
  SND::ISndStreamMgr* GetStreamMgr() const override { return nullptr; }
  SndPlayingID GetPlayingID() const override { return 42; }
  uint32_t GetMaxBufferLength() const override { return 1024; }
};

// What the callbacks write: every sample the same value, in the format's layout.
struct Fill {
  float f32 = 1.0f;
  int32_t integer = 0;
  uint32_t bytes = 4; // of an integer sample
  uint32_t channels = 1;
  int claimFrames = -1; // frames the game says it wrote; -1: the buffer's maximum
};
// The callbacks receive no pointer to the fixture, so what they read and record lives at file
// scope; SetUp resets the fill and the format for each test.
Fill s_fill;
SndAudioFormat s_format;
SndPlayingID s_voiceSeen = 0;

void Execute(SndPlayingID voice, SndAudioBuffer* buffer) {
  s_voiceSeen = voice;
  const uint32_t frames = buffer->maxFrames;
  // Non-interleaved float data is filled channel by channel; integer data is interleaved, so it is
  // one run of frames times channels samples.
  if (s_format.IsNonInterleaved()) {
    for (uint32_t c = 0; c < s_fill.channels; ++c) {
      std::fill(buffer->Channel(c), buffer->Channel(c) + frames, s_fill.f32);
    }
  } else {
    auto* bytes = static_cast<uint8_t*>(buffer->data);
    for (uint32_t i = 0; i < frames * s_fill.channels; ++i) {
      // Copies the low bytes of the integer on a little-endian machine: -101 as one byte is 0x9B,
      // which reads back as -101.
      std::memcpy(bytes + i * s_fill.bytes, &s_fill.integer, s_fill.bytes);
    }
  }
  // Only the claim changes with claimFrames; the loops above still write no more than maxFrames.
  buffer->validFrames = static_cast<uint16_t>(s_fill.claimFrames < 0 ? frames : s_fill.claimFrames);
  buffer->status = SND_DataReady;
}

void Format(SndPlayingID, SndAudioFormat* format) {
  *format = s_format;
}

class AudioInput : public ::testing::Test {
protected:
  void SetUp() override {
    s_fill = Fill{};
    s_format.SetAll(48000, 0x4, 32, 4, SndSampleType::Float, true);
    SND::SetAudioInputCallbacks(Execute, Format, nullptr);
  }
  // The callbacks go first, then the plug-in, then the params it was initialised with. The null
  // checks cover tests that never call Make and a Make that stopped before creating the plug-in.
  void TearDown() override {
    SND::SetAudioInputCallbacks(nullptr, nullptr, nullptr);
    if (plugin != nullptr) {
      plugin->Term(&alloc);
    }
    if (params != nullptr) {
      params->Term(&alloc);
    }
  }
  // Callbacks and s_format must be set before this call, since Init asks the format callback for
  // the layout. The gain given here is the starting level: a later SetParam ramps away from it.
  void Make(float gainDb) {
    params = SND::SndPluginNew<CSndFxSrcAudioInputParams>(&alloc);
    ASSERT_EQ(params->Init(&alloc, &gainDb, 4), SND_Success);
    plugin = SND::SndPluginNew<CSndFXSrcAudioInput>(&alloc);
    // Starts as float mono whatever the test chose, so the comparison of the packed value shows
    // that Init replaced it in the integer tests.
    SndAudioFormat format;
    format.SetAll(48000, 0x4, 32, 4, SndSampleType::Float, true);
    ASSERT_EQ(plugin->Init(&alloc, &context, params, &format), SND_Success);
    EXPECT_EQ(format.packed, s_format.packed) << "the format callback chose it";
  }

  FakePluginAlloc alloc;
  FakeSourceContext context;
  CSndFxSrcAudioInputParams* params = nullptr;
  CSndFXSrcAudioInput* plugin = nullptr;
};

TEST_F(AudioInput, ASixDecibelChangeRampsOverTheDifferenceOverTheSlope) {
  Make(0.0f);
  const float six = 6.0f;
  ASSERT_EQ(params->SetParam(1, &six, 4), SND_Success);
  // 6 dB is 10^(6/20), about 1.99526 in linear gain.
  const float target = std::pow(10.0f, 0.3f);
  // 100 ms at 48000 Hz is 4800 frames for a change of 1.0, and 0.99526 * 4800 = 4777.26 frames are
  // needed here.
  const float slope = 1.0f / 4800.0f;
  // 100 ms per unit of linear gain: trunc(0.995 x 4800) frames.
  const uint32_t rampFrames = static_cast<uint32_t>((target - 1.0f) / slope);
  EXPECT_EQ(rampFrames, 4777u);
  std::vector<float> gains;
  quill::test::TestBuffer buffer(0x4);
  // Six buffers give 6144 frames, enough to pass the end of the ramp at 4777 and see the gain
  // hold. The callback refills the buffer with 1.0 on each call, so the stored samples are the
  // gains themselves and do not compound.
  for (int b = 0; b < 6; ++b) {
    plugin->Execute(&buffer.buffer);
    gains.insert(gains.end(), buffer.storage.begin(), buffer.storage.end());
  }
  // The first frame already has one step applied, so frame 1023 has 1024 of them, about 1.2133.
  // The later check is looser because rounding adds up along the ramp.
  EXPECT_NEAR(gains[0], 1.0f + slope, 1e-6f);
  EXPECT_NEAR(gains[1023], 1.0f + 1024 * slope, 1e-4f);
  EXPECT_LT(gains[rampFrames - 10], target);
  // Exact equality: the ramp has to settle on the target itself, not within a step of it.
  for (size_t f = rampFrames + 2; f < gains.size(); ++f) {
    ASSERT_EQ(gains[f], target) << f;
  }
  // Strictly rising over the whole ramp, including frames 1024, 2048 and so on, so the ramp
  // carries on from one Execute to the next.
  for (size_t f = 1; f < rampFrames; ++f) {
    ASSERT_GT(gains[f], gains[f - 1]) << f;
  }
  EXPECT_EQ(s_voiceSeen, 42u) << "the voice is named by its playing ID";
}

TEST_F(AudioInput, BothSamplesOfAStereoSixteenBitFrameTakeTheSameGain) {
  s_format.SetAll(48000, 0x3, 16, 4, SndSampleType::Integer, false);
  s_fill.bytes = 2;
  s_fill.channels = 2;
  s_fill.integer = 10000;
  Make(0.0f);
  const float minusSix = -6.0f;
  ASSERT_EQ(params->SetParam(1, &minusSix, 4), SND_Success);
  std::vector<int16_t> samples(2048);
  SndAudioBuffer buffer;
  buffer.data = samples.data();
  buffer.channelMask = 0x3;
  buffer.maxFrames = 1024;
  plugin->Execute(&buffer);
  for (size_t f = 0; f < 1024; ++f) {
    // At 1/4800 per frame both samples of the first frame become 9997; a gain stepped once per
    // sample would make the second 9995.
    ASSERT_EQ(samples[2 * f], samples[2 * f + 1]) << f;
  }
  EXPECT_LT(samples[2046], samples[0]) << "falling";
}

struct TruncationCase {
  const char* name;
  uint32_t bytes;
  int32_t in;
  int32_t out;
};

class AudioInputTruncation : public AudioInput, public ::testing::WithParamInterface<TruncationCase> {};

TEST_P(AudioInputTruncation, TruncatesTowardZero) {
  const TruncationCase& c = GetParam();
  s_format.SetAll(48000, 0x4, c.bytes * 8, c.bytes, SndSampleType::Integer, false);
  s_fill.bytes = c.bytes;
  s_fill.integer = c.in;
  // With no SetParam afterwards there is no ramp, so the first and last frames must give the same
  // value.
  Make(-6.0f); // a constant 0.50118723
  std::vector<uint8_t> bytes(1024 * c.bytes);
  SndAudioBuffer buffer;
  buffer.data = bytes.data();
  buffer.channelMask = 0x4;
  buffer.maxFrames = 1024;
  plugin->Execute(&buffer);
  int32_t first = 0;
  int32_t last = 0;
  // Only sizes 1 and 4 are read back here; a case of another size needs its own branch, as the
  // copy below takes four bytes.
  if (c.bytes == 1) {
    first = static_cast<int8_t>(bytes[0]);
    last = static_cast<int8_t>(bytes[1023]);
  } else {
    std::memcpy(&first, bytes.data(), 4);
    std::memcpy(&last, bytes.data() + 4 * 1023, 4);
  }
  EXPECT_EQ(first, c.out);
  EXPECT_EQ(last, c.out);
}

// The eight-bit cases tell truncation from rounding, which would give 51 for 50.62. The negative
// ones tell it from rounding down, which would give -51 and -501188.
const TruncationCase kTruncationCases[] = {
    {"EightBitPositive", 1, 101, 50},   // 50.62
    {"EightBitNegative", 1, -101, -50}, // -50.62
    {"EightBitLargest", 1, 127, 63},    // 63.65
    {"ThirtyTwoBitPositive", 4, 1000000, 501187},
    {"ThirtyTwoBitNegative", 4, -1000000, -501187},
};

INSTANTIATE_TEST_SUITE_P(Samples, AudioInputTruncation, ::testing::ValuesIn(kTruncationCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(AudioInput, AGainThatIsNotANumberSilencesIntegerSamples) {
  s_format.SetAll(48000, 0x3, 16, 4, SndSampleType::Integer, false);
  s_fill.bytes = 2;
  s_fill.channels = 2;
  s_fill.integer = 12345;
  Make(0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ASSERT_EQ(params->SetParam(1, &nan, 4), SND_Success);
  // Filled with 1 so that a buffer left untouched cannot pass for silence. The check covers every
  // sample, so silence must start at the first frame without a ramp.
  std::vector<int16_t> samples(2048, 1);
  SndAudioBuffer buffer;
  buffer.data = samples.data();
  buffer.channelMask = 0x3;
  buffer.maxFrames = 1024;
  plugin->Execute(&buffer);
  for (const int16_t s : samples) {
    ASSERT_EQ(s, 0);
  }
}

TEST_F(AudioInput, FramesClaimedBeyondTheBufferAreClampedBeforeTheRamp) {
  s_fill.claimFrames = 5000;
  Make(0.0f);
  // The ramp makes the guard meaningful: at a constant 0 dB the factor is 1, and scaling the 64
  // extra samples would leave them at 7.0 unnoticed.
  const float six = 6.0f;
  ASSERT_EQ(params->SetParam(1, &six, 4), SND_Success);
  std::vector<float> storage(1024 + 64, 7.0f);
  SndAudioBuffer buffer;
  buffer.data = storage.data();
  buffer.channelMask = 0x4;
  buffer.maxFrames = 1024;
  plugin->Execute(&buffer);
  EXPECT_EQ(buffer.validFrames, 1024);
  for (size_t i = 1024; i < storage.size(); ++i) {
    ASSERT_EQ(storage[i], 7.0f) << "nothing past the buffer is scaled";
  }
}

TEST_F(AudioInput, WithoutACallbackTheVoiceFailsWithNoFrames) {
  Make(0.0f);
  // Removed only after Make, because Init needs the format callback.
  SND::SetAudioInputCallbacks(nullptr, nullptr, nullptr);
  quill::test::TestBuffer buffer(0x4);
  plugin->Execute(&buffer.buffer);
  EXPECT_EQ(buffer.buffer.status, static_cast<uint32_t>(SND_Fail));
  EXPECT_EQ(buffer.buffer.validFrames, 0);
}

TEST_F(AudioInput, TheGainCallbackScalesEachVoice) {
  // Installed before Make, so the voice starts at this factor: frame 0 is already at 0.25 instead
  // of ramping down from 1. The value is exact in binary, which allows comparison without a
  // tolerance.
  SND::SetAudioInputCallbacks(Execute, Format, [](SndPlayingID) { return 0.25f; });
  Make(0.0f);
  quill::test::TestBuffer buffer(0x4);
  plugin->Execute(&buffer.buffer);
  EXPECT_EQ(buffer.storage[0], 0.25f);
  EXPECT_EQ(buffer.storage[1023], 0.25f);
}

// The game takes its callbacks away while the audio thread is inside the execute
// callback, and frees what that callback fills from as soon as the change returns: the
// change may only return once the call through the old callback is over.
TEST_F(AudioInput, ChangingTheCallbacksWaitsForACallThroughTheOldOnes) {
  Make(0.0f);
  // Static locals can be used by a lambda without a capture, which is how the callback below
  // reaches this test's events and flags.
  static plat::Event* s_entered = nullptr;
  static plat::Event* s_leave = nullptr;
  static std::atomic<bool>* s_changed = nullptr;
  static std::atomic<bool> s_endedAfterChange{false};
  plat::Event entered{plat::EventReset::Manual, false};
  plat::Event leave{plat::EventReset::Manual, false};
  plat::Event changedEvent{plat::EventReset::Manual, false};
  std::atomic<bool> changed{false};
  s_entered = &entered;
  s_leave = &leave;
  s_changed = &changed;
  // The static keeps its value between runs in one process, so a repeated run has to clear it.
  s_endedAfterChange = false;
  SND::SetAudioInputCallbacks(
      [](SndPlayingID voice, SndAudioBuffer* buffer) {
        s_entered->Set();
        s_leave->Wait(plat::kWaitInfinite);
        // Read while the callback is still running: true here means the change returned during the
        // call, which is the failure checked below.
        s_endedAfterChange = s_changed->load();
        Execute(voice, buffer);
      },
      Format, nullptr);
  quill::test::TestBuffer buffer(0x4);
  std::thread audio([&] { plugin->Execute(&buffer.buffer); });
  // The change must start only when the audio thread is inside the old callback; otherwise there
  // would be no call to wait for.
  ASSERT_EQ(entered.Wait(10000), plat::WaitResult::Signaled);
  std::thread game([&] {
    SND::SetAudioInputCallbacks(nullptr, nullptr, nullptr);
    changed = true;
    changedEvent.Set();
  });
  // A change that does not wait returns at once; one that waits is let go by the
  // callback's end.
  changedEvent.Wait(200);
  // Has to come before the joins: the audio thread is blocked on this event, and the game thread
  // on the audio thread's call.
  leave.Set();
  audio.join();
  game.join();
  EXPECT_FALSE(s_endedAfterChange) << "the callbacks changed while a call through the old ones still ran";
  // The next buffer finds no callback: the voice fails.
  plugin->Execute(&buffer.buffer);
  EXPECT_EQ(buffer.buffer.status, static_cast<uint32_t>(SND_Fail));
}

// A gain far past any level, or not a number, from the bank or from the game's gain
// callback: the float samples the voice hands on stay numbers (infinity times silence
// is NaN), as the integer ones do.
struct GainCase {
  const char* name;
  float bankDb;
  float gameFactor;
};

void PrintTo(const GainCase& c, std::ostream* os) {
  *os << c.name;
}

// At file scope because the gain callback is a lambda without a capture and gets only the playing
// ID.
float s_gameFactor = 1.0f;

class AudioInputGain : public AudioInput, public ::testing::WithParamInterface<GainCase> {};

// 1000 dB is a factor of 10^50, past the largest float of about 3.4 * 10^38, so without a limit it
// would become infinity. The bank's gain is set after Make and so arrives as a change, while the
// game's factor is present from the start.
TEST_P(AudioInputGain, KeepsEveryFloatSampleANumber) {
  s_gameFactor = GetParam().gameFactor;
  SND::SetAudioInputCallbacks(Execute, Format, [](SndPlayingID) { return s_gameFactor; });
  Make(0.0f);
  ASSERT_EQ(params->SetParam(1, &GetParam().bankDb, 4), SND_Success);
  // Zero exposes an infinite gain as NaN, the other two as infinity. The plug-in is kept for all
  // three levels, so its gain carries on from buffer to buffer.
  for (const float level : {0.5f, 0.0f, -0.5f}) {
    s_fill.f32 = level;
    quill::test::TestBuffer buffer(0x4);
    plugin->Execute(&buffer.buffer);
    ASSERT_EQ(buffer.buffer.validFrames, 1024);
    for (size_t i = 0; i < buffer.storage.size(); ++i) {
      ASSERT_TRUE(std::isfinite(buffer.storage[i]))
          << "input " << level << " frame " << i << " is " << buffer.storage[i];
    }
  }
}

const GainCase kGainCases[] = {
    {"AThousandDecibelsFromTheBank", 1000.0f, 1.0f},
    {"InfiniteDecibelsFromTheBank", std::numeric_limits<float>::infinity(), 1.0f},
    {"NaNFromTheBank", std::numeric_limits<float>::quiet_NaN(), 1.0f},
    {"InfiniteFromTheGame", 0.0f, std::numeric_limits<float>::infinity()},
    {"NaNFromTheGame", 0.0f, std::numeric_limits<float>::quiet_NaN()},
};

INSTANTIATE_TEST_SUITE_P(Gains, AudioInputGain, ::testing::ValuesIn(kGainCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The params object stands alone here, without the plug-in or an allocator. Each refused call must
// leave the stored gain as it was.
TEST(AudioInputParams, TakeOnlyAFourByteBlockAndAFourByteParameterOne) {
  CSndFxSrcAudioInputParams params;
  const float gain = -3.0f;
  EXPECT_EQ(params.SetParamsBlock(&gain, 8), SND_InvalidParameter);
  EXPECT_EQ(params.SetParamsBlock(nullptr, 4), SND_InvalidParameter);
  EXPECT_EQ(params.SetParamsBlock(&gain, 4), SND_Success);
  EXPECT_EQ(params.m_gainDb, -3.0f);
  EXPECT_EQ(params.SetParam(2, &gain, 4), SND_InvalidParameter);
  EXPECT_EQ(params.SetParam(1, nullptr, 4), SND_InvalidParameter);
  // A value shorter than a float is refused rather than read past its end.
  const std::vector<uint8_t> oneByte(1, 0x7F);
  EXPECT_EQ(params.SetParam(1, oneByte.data(), 1), SND_InvalidParameter);
  EXPECT_EQ(params.m_gainDb, -3.0f) << "the gain is kept";
  // Init without a block succeeds and puts the gain back to 0 dB, unlike SetParamsBlock, which
  // refuses a null pointer.
  EXPECT_EQ(params.Init(nullptr, nullptr, 0), SND_Success);
  EXPECT_EQ(params.m_gainDb, 0.0f);
}

} // namespace
