// The lower engine over the platform's audio output, a scripted fake in its place: the
// device sink it starts with, the fall to the silent sink when the output fails, the
// device tried once a wake for ten wakes, the device back once it works, an output
// that does not start, one whose ring cannot be made at the start, and the refill
// buffers of the output's ring as the settings give them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "LowerEngineFixture.h"
#include "platform/audio/FakeAudio.h"
#include "sound/pipeline/SndSinkFactory.h"
#include "support/platform/AudioTestSupport.h"

namespace {

using plat::FakeAudioCall;
using quill::test::kSound;

class LowerEngineOverFakeAudio : public quill::test::LowerEngineFixture {
protected:
  void SetUp() override {
    LowerEngineFixture::SetUp();
    // The engine's own sinks, over the fake output.
    SndInstallSinkFactory(nullptr);
  }

  // One wake of the audio thread: as many buffers as the sink asks for.
  void WakeOnce() {
    ASSERT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
    audio.Perform();
  }

  bool DeviceOpen() const {
    const CSndSink* const sink = CSndLEngine::Get().GetSink();
    return sink != nullptr && sink->IsDeviceOpen();
  }

  static std::vector<int16_t> Samples(const plat::FakeAudioWrite& write) {
    std::vector<int16_t> samples(write.bytes.size() / 2);
    std::memcpy(samples.data(), write.bytes.data(), samples.size() * 2);
    return samples;
  }

  plat::FakeAudio fake;
  quill::test::ScopedAudioBackend installed{fake};
};

TEST_F(LowerEngineOverFakeAudio, AFailingOutputFallsToTheSilentSinkAndTheDeviceIsTriedOnceAWakeForTenWakes) {
  ASSERT_EQ(Start(), SND_Success);
  ASSERT_TRUE(DeviceOpen()) << "the device sink over the output";
  fake.FailCall(FakeAudioCall::GetCurrentPosition, plat::AudioResult::Failed);
  fake.FailCall(FakeAudioCall::CreateDevice, plat::AudioResult::NoDevice);
  WakeOnce();
  ASSERT_NE(CSndLEngine::Get().GetSink(), nullptr) << "never without a sink";
  EXPECT_FALSE(DeviceOpen()) << "the silent sink";
  EXPECT_EQ(CSndLEngine::Get().GetSinkRetries(), CSndLEngine::kSinkRetries);
  EXPECT_EQ(fake.LiveDevices(), 0) << "the failed device was let go";
  fake.ClearRecords();
  for (int wake = 0; wake < 12; ++wake) {
    WakeOnce();
    EXPECT_EQ(fake.CountCalls(FakeAudioCall::CreateDevice), static_cast<size_t>(std::min(wake + 1, 10)))
        << "wake " << wake;
  }
  EXPECT_EQ(CSndLEngine::Get().GetSinkRetries(), 0);
  EXPECT_FALSE(DeviceOpen());
}

TEST_F(LowerEngineOverFakeAudio, TheDeviceComesBackOnceTheOutputWorksAndThePlayIsHeardOnIt) {
  ASSERT_EQ(Start(), SND_Success);
  UseMedia(quill::test::DcMedia(48000, 2, 16384));
  SndPlaybackParams params = Request();
  ASSERT_EQ(upper->Play(*Sound(kSound), &source, params), SND_Success);
  fake.FailCall(FakeAudioCall::GetCurrentPosition, plat::AudioResult::Failed);
  WakeOnce();
  ASSERT_FALSE(DeviceOpen());
  fake.ClearFailures();
  fake.ClearRecords();
  WakeOnce();
  EXPECT_TRUE(DeviceOpen()) << "the first retry found the output working";
  EXPECT_EQ(CSndLEngine::Get().GetSinkRetries(), 0);
  EXPECT_EQ(fake.CountCalls(FakeAudioCall::CreateDevice), 1u);
  EXPECT_TRUE(fake.SecondaryPlaying());
  // The new ring is empty: the wake fills its four buffers, the last with the play at
  // full gain: 0.5 x 32767 to the nearest integer, the tie to the even one.
  const std::vector<plat::FakeAudioWrite> writes = fake.Writes();
  ASSERT_FALSE(writes.empty());
  const std::vector<int16_t> last = Samples(writes.back());
  ASSERT_EQ(last.size(), 2u * quill::test::kBufferFrames);
  for (size_t i = 0; i < last.size(); ++i) {
    ASSERT_EQ(last[i], 16384) << i;
  }
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u);
}

// An output that opens but does not start playing is left for the silent sink, which
// keeps time, and is tried again at the next wakes: kept, its cursors never moved and
// every wake rendered a whole ring.
TEST_F(LowerEngineOverFakeAudio, AnOutputThatDoesNotStartGivesWayToTheSilentSinkUntilItDoes) {
  ASSERT_EQ(Start(), SND_Success);
  ASSERT_TRUE(DeviceOpen());
  fake.FailCall(FakeAudioCall::Play, plat::AudioResult::Failed);
  CSndLEngine::Get().StartOutput();
  ASSERT_NE(CSndLEngine::Get().GetSink(), nullptr) << "never without a sink";
  EXPECT_FALSE(DeviceOpen()) << "the silent sink";
  EXPECT_EQ(CSndLEngine::Get().GetSinkRetries(), CSndLEngine::kSinkRetries);
  EXPECT_EQ(fake.LiveDevices(), 0) << "the device that did not start was let go";
  fake.ClearFailures();
  WakeOnce();
  EXPECT_TRUE(DeviceOpen()) << "the first retry found the output starting";
  EXPECT_TRUE(fake.SecondaryPlaying());
}

// An output whose device opens but whose ring cannot be made ready: the call that fails,
// once, after the calls of its kind that the opening made.
struct RingRefusedCase {
  const char* name;
  FakeAudioCall call;
  size_t passing;
};

void PrintTo(const RingRefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class LowerEngineRingRefused : public LowerEngineOverFakeAudio,
                               public ::testing::WithParamInterface<RingRefusedCase> {};

// The engine starts on the silent sink, which keeps time, and tries the device again at
// the next wakes, as for an output lost while it played: the start is not refused for an
// output that could come back, and the device that failed is let go.
TEST_P(LowerEngineRingRefused, StartsOnTheSilentSinkAndTakesTheDeviceWhenItWorks) {
  const RingRefusedCase& c = GetParam();
  fake.FailCalls(c.call, plat::AudioResult::Failed, c.passing, 1);
  ASSERT_EQ(Start(), SND_Success);
  ASSERT_NE(CSndLEngine::Get().GetSink(), nullptr) << "never without a sink";
  EXPECT_FALSE(DeviceOpen()) << "the silent sink";
  EXPECT_EQ(CSndLEngine::Get().GetSinkRetries(), CSndLEngine::kSinkRetries);
  EXPECT_EQ(fake.LiveDevices(), 0) << "the device whose ring failed was let go";
  CSndLEngine::Get().StartOutput();
  WakeOnce();
  EXPECT_TRUE(DeviceOpen()) << "the first retry found the output working";
  EXPECT_TRUE(fake.SecondaryPlaying());
}

// The opening makes the primary buffer and a trial ring (two buffers), plays the primary
// once and sets no volume; the ring is made, locked, cleared and unlocked, and its volume set.
INSTANTIATE_TEST_SUITE_P(Calls, LowerEngineRingRefused,
                         ::testing::Values(RingRefusedCase{"RingNotMade", FakeAudioCall::CreateSoundBuffer,
                                                           2},
                                           RingRefusedCase{"RingNotLocked", FakeAudioCall::Lock, 0},
                                           RingRefusedCase{"RingNotUnlocked", FakeAudioCall::Unlock, 0},
                                           RingRefusedCase{"RingVolumeRefused", FakeAudioCall::SetVolume, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RingCase {
  const char* name;
  uint16_t refills;
  uint32_t buffers; // in the output's ring
};

class LowerEngineRing : public LowerEngineOverFakeAudio, public ::testing::WithParamInterface<RingCase> {};

TEST_P(LowerEngineRing, HoldsTheRefillBuffersTheSettingsKeep) {
  platformSettings.numRefillsInVoice = GetParam().refills;
  ASSERT_EQ(Start(), SND_Success);
  EXPECT_EQ(CSndLEngine::GetPlatformSettings().numRefillsInVoice, GetParam().buffers);
  const std::vector<plat::FakeAudioBufferRecord> buffers = fake.CreatedBuffers();
  ASSERT_FALSE(buffers.empty());
  // Stereo 16-bit frames of 1024 per buffer.
  EXPECT_EQ(buffers.back().bytes, GetParam().buffers * quill::test::kBufferFrames * 4);
  fake.ClearRecords();
  WakeOnce();
  EXPECT_EQ(fake.Writes().size(), GetParam().buffers) << "an empty ring takes a buffer for each";
}

INSTANTIATE_TEST_SUITE_P(Refills, LowerEngineRing,
                         ::testing::Values(RingCase{"ZeroBecomesFour", 0, 4},
                                           RingCase{"OneBecomesFour", 1, 4}, RingCase{"TwoStays", 2, 2},
                                           RingCase{"SixStays", 6, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
