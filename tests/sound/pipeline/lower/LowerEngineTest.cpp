// The lower engine with the real upper renderer and playback instances, run by the real
// audio manager from the test thread, its output caught by the capture sink: what a play
// sounds like buffer by buffer, stops, waits for a source, the output falling to the
// silent sink and coming back, the settings it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CountingNew.h"
#include "LowerEngineFixture.h"
#include "sound/core/api/SndStartupSeams.h"
#include "sound/core/math/SndMath.h"
#include "sound/pipeline/SndSinkFactory.h"
#include "sound/pipeline/feedback/CSndFeedbackDeviceMgr.h"

namespace {

using quill::test::DcMedia;
using quill::test::kBufferFrames;
using quill::test::kSound;
using quill::test::ScopedCaptureSinkFactory;

// Tests here share one pattern: Start brings the engine up, Wake() stands for one pass of the
// audio thread, and the capture sink records what came out, so the index of a recorded block is
// the number of buffers sent before it. Settings a test changes go in ahead of Start; sink
// failures are set up after it, unless the start itself is to fail.
class LowerEngineTest : public quill::test::LowerEngineFixture {};

TEST_F(LowerEngineTest, NothingPlayingSendsSilenceOfOneBuffer) {
  ASSERT_EQ(Start(), SND_Success);
  Wake();
  Wake();
  // Silence is recorded by its frame count, one entry for each wake, and apart from rendered
  // buffers: the engine has to report silence as such and not send a buffer of zeros.
  EXPECT_EQ(capture.Silences(), (std::vector<uint32_t>{kBufferFrames, kBufferFrames}));
  EXPECT_TRUE(capture.Buffers().empty());
}

struct PlayCase {
  const char* name;
  uint32_t quality;  // the rate selector: 1 for a 24000 Hz output
  uint32_t rate;     // of the output and the media
  uint32_t frames;   // of the stereo DC media
  uint32_t sinkMask; // the output's layout
  uint32_t offset;   // frames before the voice starts
};

// Stereo DC media of 0.5 heard on the front left and right of the output: the buffer in
// which the voice starts fades in over its whole length (gain i / 1024 at its frame i),
// from the frame the voice starts on; the media then plays at unit gain; nothing else.
std::vector<float> ExpectedBuffer(const PlayCase& c, uint32_t buffer) {
  // One channel for each bit of the mask: 0x3 gives 2 and 0x3F gives 6. Samples are interleaved,
  // so frame i starts at channels * i and the channels past the first two stay at zero.
  const uint32_t channels = static_cast<uint32_t>(std::popcount(c.sinkMask));
  std::vector<float> out(static_cast<size_t>(channels) * kBufferFrames, 0.0f);
  const uint32_t startBuffer = c.offset / kBufferFrames;
  for (uint32_t i = 0; i < kBufferFrames; ++i) {
    const uint32_t frame = buffer * kBufferFrames + i;
    // The first test has to come first: the values are unsigned, and for a frame ahead of the
    // offset the subtraction in the second would wrap to a huge number.
    if (frame < c.offset || frame - c.offset >= c.frames) {
      continue;
    }
    // The gain follows the place in the buffer, not the frames since the start. With an offset of
    // 1536 the voice starts in buffer 1 at frame 512, so its first frame already has gain 512 /
    // 1024 = 0.5. The factors are powers of two or small integers, so the products are exact in
    // float and can be compared for equality.
    const float gain = buffer == startBuffer ? static_cast<float>(i) * (1.0f / kBufferFrames) : 1.0f;
    out[channels * i] = out[channels * i + 1] = 0.5f * gain;
  }
  return out;
}

class LowerEnginePlay : public LowerEngineTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(LowerEnginePlay, IsHeardFadingInThenTheMediaThenSilence) {
  const PlayCase& c = GetParam();
  // The quality and the channel mask have to be set before Start, as the output's rate is checked
  // right after it.
  platformSettings.audioQuality = c.quality;
  capture.SetChannelMask(c.sinkMask);
  ASSERT_EQ(Start(), SND_Success);
  EXPECT_EQ(CSndLEngine::Get().GetOutputRate(), c.rate);
  UseMedia(DcMedia(c.frames, 2, 16384, c.rate));
  quill::tools::SndTestSound* const sound = Sound(kSound);
  SndPlaybackParams params = Request();
  params.frameOffset = c.offset;
  ASSERT_EQ(upper->Play(*sound, &source, params), SND_Success);
  // Enough wakes to play the media out and hear at least one buffer after it: 3000 frames give
  // 3000 / 1024 + 2 = 4, of which the media fills part of the first three; delayed by 1536 frames
  // it takes 4536 / 1024 + 2 = 6.
  const uint32_t buffers = (c.offset + c.frames) / kBufferFrames + 2;
  for (uint32_t i = 0; i < buffers; ++i) {
    Wake();
  }
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u) << "the voice ended with its media";
  const auto blocks = capture.Blocks();
  ASSERT_EQ(blocks.size(), buffers);
  for (uint32_t b = 0; b < buffers; ++b) {
    const std::vector<float> expected = ExpectedBuffer(c, b);
    // A block marked as silence is accepted only where the model is zero throughout, such as
    // buffer 0 of the delayed play or the one after the media. A silence in the middle of the
    // media fails here.
    if (blocks[b].silence) {
      EXPECT_TRUE(std::all_of(expected.begin(), expected.end(), [](float v) { return v == 0.0f; }))
          << "buffer " << b << " was silence";
      continue;
    }
    EXPECT_EQ(blocks[b].channelMask, c.sinkMask);
    EXPECT_EQ(blocks[b].samples, expected) << "buffer " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Plays, LowerEnginePlay,
                         ::testing::Values(PlayCase{"At48kHz", 0, 48000, 3000, 0x3, 0},
                                           PlayCase{"At24kHz", 1, 24000, 1500, 0x3, 0},
                                           PlayCase{"Delayed32ms", 0, 48000, 3000, 0x3, 1536},
                                           PlayCase{"StereoOn51", 0, 48000, 3000, 0x3F, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A play is only queued until the next wake turns it into a voice. A stop that comes in between
// has to take the queued play away, or the wake would start a voice that its owner has already
// stopped.
TEST_F(LowerEngineTest, AStopBeforeTheVoiceExistsMakesNoVoice) {
  ASSERT_EQ(Start(), SND_Success);
  UseMedia(DcMedia(3000, 2, 16384));
  quill::tools::SndTestSound* const sound = Sound(kSound);
  SndPlaybackParams params = Request();
  ASSERT_EQ(upper->Play(*sound, &source, params), SND_Success);
  CSndPlaybackInstance* const instance = upper->GetLastActive();
  ASSERT_NE(instance, nullptr);
  // Sent straight to the lower engine, past the instance's own stop, so that only the handling of
  // the queue is under test.
  EXPECT_EQ(CSndLEngine::Get().AddStopCommand(*instance), SND_Success);
  EXPECT_EQ(CSndLEngine::Get().GetNumCommands(), 0u) << "the play went with the stop";
  Wake();
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  EXPECT_EQ(capture.Silences(), (std::vector<uint32_t>{kBufferFrames}));
}

struct StopCase {
  const char* name;
  uint32_t fadeMs;
  // At 48000 Hz 100 ms are 4800 frames, or 4.69 buffers of 1024, so the fall is heard in 5
  // buffers.
  uint32_t fadeBuffers; // buffers heard falling after the stop: a cut of a started voice
                        // falls over the one buffer that brings it to the floor
};

class LowerEngineStop : public LowerEngineTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(LowerEngineStop, FallsForItsFadeThenTheVoiceIsGone) {
  const StopCase& c = GetParam();
  ASSERT_EQ(Start(), SND_Success);
  UseMedia(DcMedia(48000, 2, 16384));
  quill::tools::SndTestSound* const sound = Sound(kSound);
  SndPlaybackParams params = Request();
  ASSERT_EQ(upper->Play(*sound, &source, params), SND_Success);
  CSndPlaybackInstance* const instance = upper->GetLastActive();
  // Two wakes take the voice through its fade in, so that the stop finds it at full gain, 16384 /
  // 32768 = 0.5.
  Wake();
  Wake();
  SndFadeRequest fade;
  fade.timeMs = c.fadeMs;
  instance->StopWithFade(fade, false);
  // Nine more wakes make 11 blocks in all: the longest fade ends in block 6, which leaves several
  // blocks to show that the voice is gone.
  for (int i = 0; i < 9; ++i) {
    Wake();
  }
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  const auto blocks = capture.Blocks();
  ASSERT_EQ(blocks.size(), 11u);
  float last = 0.5f;
  // Blocks 0 and 1 were rendered before the stop, so the fall begins in block 2. The last value is
  // carried across buffers, which also catches a step up at a buffer's edge.
  for (uint32_t b = 2; b < 2 + c.fadeBuffers; ++b) {
    ASSERT_FALSE(blocks[b].silence) << "buffer " << b;
    for (size_t i = 0; i < blocks[b].samples.size(); i += 2) {
      ASSERT_LE(blocks[b].samples[i], last) << "buffer " << b << " frame " << i / 2 << " rises";
      ASSERT_GT(blocks[b].samples[i], 0.0f) << "buffer " << b << " frame " << i / 2;
      ASSERT_EQ(blocks[b].samples[i + 1], blocks[b].samples[i]);
      last = blocks[b].samples[i];
    }
  }
  // The first frame after the stop still has the full 0.5: a fade that began lower would be heard
  // as a click.
  EXPECT_EQ(blocks[2].samples.empty() ? 0.0f : blocks[2].samples[0], c.fadeBuffers > 0 ? 0.5f : 0.0f)
      << "the fade starts where the play was";
  for (uint32_t b = 2 + c.fadeBuffers; b < blocks.size(); ++b) {
    for (float sample : blocks[b].samples) {
      ASSERT_EQ(sample, 0.0f) << "buffer " << b << " after the fade";
    }
  }
  // The loop above would accept a buffer of zeros too; this asks for the silence mark, which shows
  // that no voice is being mixed any longer.
  EXPECT_TRUE(blocks.back().silence) << "nothing mixed once the voice is gone";
}

INSTANTIATE_TEST_SUITE_P(Fades, LowerEngineStop,
                         ::testing::Values(StopCase{"Cut", 0, 1}, StopCase{"Fade100ms", 100, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LowerEngineTest, AMasterBusAtMinus6dBIsHeardOnce) {
  ASSERT_EQ(Start(), SND_Success);
  master->SetBusVolume(-6.0f);
  UseMedia(DcMedia(48000, 2, 16384));
  quill::tools::SndTestSound* const sound = Sound(kSound);
  SndPlaybackParams params = Request();
  ASSERT_EQ(upper->Play(*sound, &source, params), SND_Success);
  Wake();
  Wake();
  Wake();
  const auto buffers = capture.Buffers();
  ASSERT_EQ(buffers.size(), 3u);
  // Applied once, -6 dB brings 0.5 to about 0.25; applied twice it would be about 0.126.
  const float expected = 0.5f * SndMath::dBToLin(-6.0f);
  // Buffer 0 is left out because the voice fades in over it.
  for (uint32_t b = 1; b < 3; ++b) {
    for (size_t i = 0; i < buffers[b].size(); ++i) {
      ASSERT_EQ(buffers[b][i], expected) << "buffer " << b << " sample " << i;
    }
  }
}

TEST_F(LowerEngineTest, PlaysOfOneBatchStartInTheSameBuffer) {
  ASSERT_EQ(Start(), SND_Success);
  UseMedia(DcMedia(48000, 2, 8192));
  quill::tools::SndTestSound* const sound = Sound(kSound);
  // Both plays are queued before the single wake below. If they started in different buffers, the
  // first buffer would hold one ramp and not the sum of two.
  for (SndPlayingID id = 1; id <= 2; ++id) {
    SndPlaybackParams params = Request(id);
    ASSERT_EQ(upper->Play(*sound, &source, params), SND_Success);
  }
  Wake();
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 2u);
  const auto buffers = capture.Buffers();
  ASSERT_EQ(buffers.size(), 1u);
  // Both fade in over the same first buffer: 2 x 0.25 x i / 1024.
  for (uint32_t i = 0; i < kBufferFrames; ++i) {
    const float one = 0.25f * (static_cast<float>(i) * (1.0f / kBufferFrames));
    ASSERT_EQ(buffers[0][2 * i], one + one) << i;
  }
}

// An output that takes every buffer and keeps nothing: what allocates is the engine's.
class DiscardingSink final : public CSndSink {
public:
  // One buffer is asked for at each wake, so a wake does the same work every time, and nothing is
  // recorded: the capture sink's own records would otherwise show up in the allocation count.
  SNDRESULT Init() override { return SND_Success; }
  SNDRESULT Start() override { return SND_Success; }
  void Term() override {}
  uint32_t GetRefillTime() const override { return 10; }
  bool IsStarved() const override { return false; }
  void ResetStarved() override {}
  SNDRESULT GetNumBuffersToRefill(uint32_t& buffers) override {
    buffers = 1;
    return SND_Success;
  }
  SNDRESULT PassData(const SndAudioBuffer&) override { return SND_Success; }
  SNDRESULT PassSilence(uint32_t) override { return SND_Success; }
  plat::AudioDevice* GetDirectSoundInstance() const override { return nullptr; }
};

class DiscardingSinkFactory final : public ISndSinkFactory {
public:
  CSndSink* CreateSink(SndSinkKind, const SndPlatformInitSettings&) override {
    // The sink comes from the lower engine's pool, so it is part of that pool's use before the
    // measurement begins and does not change it.
    return SndNew<DiscardingSink>(g_LEngineDefaultPoolId);
  }
};

TEST_F(LowerEngineTest, SixtyFourPlayingVoicesAllocateNothingFromBufferToBuffer) {
  DiscardingSinkFactory discarding;
  SndInstallSinkFactory(&discarding);
  const SNDRESULT started = Start();
  // The discarding factory is a local of this test. The fixture's factory goes back before the
  // result is asserted, since a failed assertion returns at once and would leave a pointer to a
  // dead object installed.
  SndInstallSinkFactory(&factory);
  ASSERT_EQ(started, SND_Success);
  // Long enough that no voice ends while measured: ten wakes use 10240 of the 480000 frames. The
  // level is low because 64 voices add up: 64 x 256 / 32768 = 0.5.
  UseMedia(DcMedia(480000, 2, 256));
  quill::tools::SndTestSound* const sound = Sound(kSound);
  for (SndPlayingID id = 1; id <= 64; ++id) {
    SndPlaybackParams params = Request(id);
    ASSERT_EQ(upper->Play(*sound, &source, params), SND_Success);
  }
  // The voices are made and faded in here, ahead of the measurement: what they allocate at their
  // start is not what this test is about.
  Wake();
  Wake();
  ASSERT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 64u);
  auto used = [] {
    SND::MemoryMgr::PoolMemInfo lower;
    SND::MemoryMgr::PoolMemInfo general;
    SND::MemoryMgr::GetPoolMemoryUsed(g_LEngineDefaultPoolId, lower);
    SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, general);
    return std::pair{lower.used, general.used};
  };
  // The pool figures show only what is still held at the end; the count of new also sees memory
  // taken and given back within the eight wakes.
  const auto before = used();
  quill::test::StartCountingNew();
  for (int i = 0; i < 8; ++i) {
    Wake();
  }
  const uint64_t allocations = quill::test::StopCountingNew();
  EXPECT_EQ(used(), before);
  EXPECT_EQ(allocations, 0u) << "system allocations in 8 buffers";
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 64u);
}

// ---- motion ------------------------------------------------------------------------

// A motion device that counts what it is told.
struct DeviceLog {
  int made = 0;
  int buffers = 0;
  int wakes = 0;
  int terms = 0;
};
// Kept outside the device, since the device frees itself in Term and the tests read the counts
// after that. It outlives each test too, so SetUp clears it.
DeviceLog s_deviceLog;

class CountingDevice final : public SND::ISndFeedbackDevice {
public:
  SNDRESULT Init(SND::ISndPluginMemAlloc*, void*, uint8_t, uint32_t) override { return SND_Success; }
  void Term(SND::ISndPluginMemAlloc* allocator) override {
    ++s_deviceLog.terms;
    // The object was built by placement new in the allocator's memory, so it is destroyed by hand
    // and its memory handed back to an allocator, not to delete. Nothing may touch a member after
    // this line.
    this->~CountingDevice();
    allocator->Free(this);
  }
  void EndOfBuffer() override { ++s_deviceLog.buffers; }
  void OnWake() override { ++s_deviceLog.wakes; }

  static SND::ISndFeedbackDevice* Create(SND::ISndPluginMemAlloc* allocator) {
    void* const memory = allocator->Malloc(sizeof(CountingDevice));
    // A failed allocation gives back null and is not counted as a device made.
    if (memory == nullptr) {
      return nullptr;
    }
    ++s_deviceLog.made;
    return new (memory) CountingDevice();
  }
};

constexpr uint16_t kCompany = 7;
constexpr uint16_t kDevice = 3;

class LowerEngineMotion : public LowerEngineTest {
protected:
  void SetUp() override {
    LowerEngineTest::SetUp();
    s_deviceLog = DeviceLog{};
    ASSERT_EQ(Start(), SND_Success);
    CSndEffectsMgr::RegisterMotionDevice(kCompany, kDevice, &CountingDevice::Create);
  }
};

TEST_F(LowerEngineMotion, WithoutADeviceNoMotionWorkIsDone) {
  // One wake that renders two buffers, unlike two calls of Wake(). The manager is still null
  // afterwards: it is only made when a device is added.
  Wake(2);
  EXPECT_EQ(CSndLEngine::Get().GetFeedbackDeviceMgr(), nullptr);
  EXPECT_EQ(s_deviceLog.buffers, 0);
}

TEST_F(LowerEngineMotion, ADeviceAddedTwiceIsMadeOnceAndHearsEveryBufferAndWake) {
  CSndLEngine& lower = CSndLEngine::Get();
  EXPECT_EQ(lower.AddMotionDevice(1, kCompany, kDevice, 0), SND_Success);
  EXPECT_EQ(lower.AddMotionDevice(1, kCompany, kDevice, 0), SND_Success);
  EXPECT_EQ(s_deviceLog.made, 1);
  ASSERT_NE(lower.GetFeedbackDeviceMgr(), nullptr);
  // The mask has one bit for each player, so player 1 alone is 0x2. The count below is 2 with a
  // single device added, so it is not the number of players that have one.
  EXPECT_EQ(lower.GetFeedbackDeviceMgr()->GetActivePlayers(), 0x2);
  EXPECT_EQ(lower.GetFeedbackDeviceMgr()->GetPlayerCount(), 2);
  Wake(2);
  EXPECT_EQ(s_deviceLog.buffers, 2);
  EXPECT_EQ(s_deviceLog.wakes, 1);
  lower.RemovePlayerDevice(1, kCompany, kDevice);
  EXPECT_EQ(s_deviceLog.terms, 1);
  // Removing the last device ends that device but keeps the manager.
  EXPECT_FALSE(lower.GetFeedbackDeviceMgr()->HasDevices());
}

TEST_F(LowerEngineMotion, APlayerOfFourOrMoreIsRefused) {
  CSndLEngine& lower = CSndLEngine::Get();
  EXPECT_EQ(lower.AddMotionDevice(4, kCompany, kDevice, 0), SND_InvalidParameter);
  EXPECT_EQ(lower.AddMotionDevice(255, kCompany, kDevice, 0), SND_InvalidParameter);
  EXPECT_EQ(s_deviceLog.made, 0);
  // Players run from 0 to 3. A valid device is added first because the refused calls made no
  // manager, and the calls below need one.
  ASSERT_EQ(lower.AddMotionDevice(0, kCompany, kDevice, 0), SND_Success);
  CSndFeedbackDeviceMgr& mgr = *lower.GetFeedbackDeviceMgr();
  EXPECT_EQ(mgr.RemovePlayerDevice(4, kCompany, kDevice), SND_InvalidParameter);
  EXPECT_EQ(mgr.SetPlayerListener(4, 1), SND_InvalidParameter);
  // The refused calls left the device of player 0 alone.
  EXPECT_EQ(mgr.GetNumDevices(0), 1u);
}

TEST_F(LowerEngineMotion, TheEnginesEndEndsItsDevices) {
  ASSERT_EQ(CSndLEngine::Get().AddMotionDevice(0, kCompany, kDevice, 0), SND_Success);
  Stop();
  EXPECT_EQ(s_deviceLog.terms, 1);
  EXPECT_EQ(CSndLEngine::Get().GetFeedbackDeviceMgr(), nullptr);
}

// ---- the output ------------------------------------------------------------------------

TEST_F(LowerEngineTest, AFailingOutputFallsToTheSilentSinkAndTheDeviceIsTriedOnceAWakeTenTimes) {
  ASSERT_EQ(Start(), SND_Success);
  // Refused only after Start, so the engine begins on a working device and loses it at the first
  // wake.
  factory.Refuse(SndSinkKind::DirectSound);
  capture.SetRefillResult(SND_Fail);
  Wake();
  EXPECT_TRUE(capture.Blocks().empty()) << "the failing wake renders nothing";
  // The silent sink records through the same capture, so the failure has to be lifted or it would
  // fail as well.
  capture.SetRefillResult(SND_Success);
  ASSERT_NE(CSndLEngine::Get().GetSink(), nullptr);
  EXPECT_FALSE(CSndLEngine::Get().GetSink()->IsDeviceOpen()) << "the silent sink";
  EXPECT_EQ(CSndLEngine::Get().GetSinkRetries(), CSndLEngine::kSinkRetries);
  // Two wakes more than the ten retries, to show that the tries stop and the silent sink is then
  // kept.
  for (int wake = 0; wake < 12; ++wake) {
    Wake();
  }
  const auto asked = factory.Asked();
  // Init's device, the silent sink at the failure, then one device try per wake for ten wakes.
  ASSERT_EQ(asked.size(), 12u);
  EXPECT_EQ(std::count(asked.begin() + 2, asked.end(), SndSinkKind::DirectSound), 10);
  EXPECT_EQ(asked[1], SndSinkKind::Dummy);
  EXPECT_EQ(capture.Silences().size(), 12u) << "every later wake renders through the silent sink";
}

TEST_F(LowerEngineTest, TheDeviceComesBackAtTheFirstRetryThatWorks) {
  ASSERT_EQ(Start(), SND_Success);
  capture.SetRefillResult(SND_Fail);
  Wake();
  capture.SetRefillResult(SND_Success);
  // The factory refuses nothing here, so this wake makes the device again and also renders through
  // it: one silence is recorded, and the retries left drop to 0.
  Wake();
  ASSERT_NE(CSndLEngine::Get().GetSink(), nullptr);
  EXPECT_TRUE(CSndLEngine::Get().GetSink()->IsDeviceOpen());
  EXPECT_EQ(CSndLEngine::Get().GetSinkRetries(), 0);
  EXPECT_EQ(capture.Silences().size(), 1u);
}

TEST_F(LowerEngineTest, WithoutEvenASilentSinkAWakeRendersNothingAndTheNextTriesAgain) {
  ASSERT_EQ(Start(), SND_Success);
  {
    ScopedCaptureSinkFactory refusing(capture);
    refusing.Refuse(SndSinkKind::DirectSound);
    refusing.Refuse(SndSinkKind::Dummy);
    capture.SetRefillResult(SND_Fail);
    Wake();
    capture.SetRefillResult(SND_Success);
    EXPECT_EQ(CSndLEngine::Get().GetSink(), nullptr);
    Wake();
    Wake();
    EXPECT_EQ(CSndLEngine::Get().GetSink(), nullptr);
    EXPECT_TRUE(capture.Blocks().empty()) << "no sink, nothing rendered";
    const auto asked = refusing.Asked();
    // One try at the wake that failed and one at each of the two after it.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), SndSinkKind::Dummy), 3)
        << "every wake tries the silent sink again";
  }
  // The refusing factory is gone with its scope, so the fixture's has to be installed again before
  // the next wake asks for a sink.
  SndInstallSinkFactory(&factory);
  Wake();
  ASSERT_NE(CSndLEngine::Get().GetSink(), nullptr);
  EXPECT_TRUE(CSndLEngine::Get().GetSink()->IsDeviceOpen()) << "the device's retry came first";
  Wake();
  // Two silences for two wakes: the wake that got the sink back rendered through it at once.
  EXPECT_EQ(capture.Silences().size(), 2u) << "rendering again once a sink could be made";
}

TEST_F(LowerEngineTest, AStartWithoutAnySinkFailsAndItsEndRunsCleanly) {
  factory.Refuse(SndSinkKind::DirectSound);
  factory.Refuse(SndSinkKind::Dummy);
  EXPECT_EQ(Start(), SND_Fail);
  EXPECT_NE(g_LEngineDefaultPoolId, kSndInvalidPoolId) << "what it made stays until its end";
  // A failed Start does not undo itself: the pool it made lives until Stop, so a caller has to end
  // the engine after a failure too.
  Stop();
  EXPECT_EQ(g_LEngineDefaultPoolId, kSndInvalidPoolId);
  EXPECT_EQ(CSndLEngine::Get().GetSink(), nullptr);
}

TEST_F(LowerEngineTest, AStartWithoutTheStreamManagerFailsAndItsEndRunsCleanly) {
  SND::ISndStreamMgr* const streams = SND::ISndStreamMgr::m_pStreamMgr;
  SND::ISndStreamMgr::m_pStreamMgr = nullptr;
  // Expected and not asserted, so that a wrong result cannot return from the test before the
  // global stream manager is put back.
  EXPECT_EQ(Start(), SND_Fail);
  SND::ISndStreamMgr::m_pStreamMgr = streams;
  Stop();
  EXPECT_EQ(CSndLEngine::Get().GetSink(), nullptr);
  EXPECT_EQ(g_LEngineDefaultPoolId, kSndInvalidPoolId);
}

struct RefillCase {
  const char* name;
  uint16_t given;
  uint16_t kept;
};

// No engine is started: the settings are kept by static functions of the engine and can be applied
// on their own.
class RefillSettings : public ::testing::TestWithParam<RefillCase> {};

TEST_P(RefillSettings, AreStoredAndGivenBack) {
  SndPlatformInitSettings settings;
  settings.numRefillsInVoice = GetParam().given;
  // Counts of 0 and 1 become 4, while 2 and above are kept in these cases. The corrected count is
  // also written back into the caller's settings, which is why both copies are checked.
  CSndLEngine::ApplyPlatformSettings(&settings);
  EXPECT_EQ(settings.numRefillsInVoice, GetParam().kept);
  EXPECT_EQ(CSndLEngine::GetPlatformSettings().numRefillsInVoice, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Counts, RefillSettings,
                         ::testing::Values(RefillCase{"ZeroBecomesFour", 0, 4},
                                           RefillCase{"OneBecomesFour", 1, 4}, RefillCase{"TwoStays", 2, 2},
                                           RefillCase{"EightStays", 8, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
