// Virtual voices keep time through the whole engine: a bank from the bank writer holds a
// sound too quiet to be heard, which goes virtual from its start and keeps its elapsed
// time; its frames run from the test's thread. It ends when it would have ended heard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/PlayedBank.h"
#include "support/sound/VolumeThresholdReset.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 12;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kMedium = 600;
constexpr SndUniqueID kSound = 73;
constexpr SndUniqueID kAction = 83;
constexpr SndUniqueID kEvent = 93;
constexpr SndGameObjectID kPlayer = 2;
constexpr uint8_t kBelowThresholdToVirtual = 2;
constexpr uint8_t kResumeFromElapsedTime = 1;

struct RateCase {
  const char* name;
  uint32_t rate;    // of the media
  uint32_t frames;  // of the media
  int heardBuffers; // the buffers it plays for when heard: frames at the resampler's step
};

// A mono medium at `rate`, once, on the master, at -200 dB: under the volume threshold
// from its first buffer, so that it plays virtual and keeps its elapsed time.
qt::SndBankWriter QuietBank(const RateCase& c) {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kBank);
  const quill::test::BankMedia media = quill::test::WriteBankMedia(
      writer, {{kMedium, ::tools::WritePcmMedia(quill::test::DcSamples(1, c.rate, c.frames, 1000)), 0}});
  qt::SndSoundDesc sound;
  sound.source = media.Source(0, kBank);
  sound.node.outputBusID = kMaster;
  sound.node.volume.value = -200.0f;
  sound.node.belowThresholdBehavior = kBelowThresholdToVirtual;
  sound.node.virtualBehavior = kResumeFromElapsedTime;
  sound.node.virtualOverridesParent = 1;
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{}),
                                            qt::SoundItem(kSound, sound)};
  quill::test::AddPlayEvent(items, kEvent, kAction, kSound, kBank);
  writer.Hierarchy(items);
  return writer;
}

class VirtualTimeHeard : public quill::test::EngineOverFolderFixture,
                         public ::testing::WithParamInterface<RateCase> {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWithBank(QuietBank(GetParam()), kBank, kPlayer));
    FramesFromTheTest();
  }
};

// However slowly its media goes, a virtual voice's time passes at the pace it would be
// heard at, a buffer's worth at a time, and the voice ends with its media.
TEST_P(VirtualTimeHeard, EndsWhenItWouldHaveEndedHeard) {
  const RateCase& c = GetParam();
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  Frame();
  ASSERT_EQ(PlayingVoices(), 1u);
  int buffers = 1;
  for (; buffers < 4 * c.heardBuffers && PlayingVoices() != 0; ++buffers) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 0u) << "still playing after " << buffers << " buffers";
  EXPECT_NEAR(buffers, c.heardBuffers, 2);
}

// The resampler's step is the media's rate over 48000 in 16.16, rounded: 27 at 20 Hz
// (4 frames take 4 x 65536 / 27 = 9709 output frames) and 1 at 1 Hz (one frame takes
// 65536 output frames, 64 buffers).
INSTANTIATE_TEST_SUITE_P(Rates, VirtualTimeHeard,
                         ::testing::Values(RateCase{"At48kHz", 48000, 9600, 10},
                                           RateCase{"At20Hz", 20, 4, 10}, RateCase{"At1Hz", 1, 1, 64}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- made real again mid-loop ------------------------------------------------------

constexpr uint32_t kFrames = 1024;

struct LoopCase {
  const char* name;
  uint32_t frames; // of the looped medium
  uint16_t loops;
};

// A mono ramp (sample i is i + 1) at the output rate, looped, on the master at 0 dB, so
// that a volume threshold of 0 dB takes it below and one of -96.3 dB brings it back.
qt::SndBankWriter RampBank(const LoopCase& c) {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kBank);
  ::tools::SampleMedia ramp;
  ramp.channels = 1;
  ramp.rate = 48000;
  for (uint32_t i = 0; i < c.frames; ++i) {
    ramp.samples.push_back(static_cast<int16_t>(i + 1));
  }
  const quill::test::BankMedia media =
      quill::test::WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(ramp), 0}});
  qt::SndSoundDesc sound;
  sound.source = media.Source(0, kBank);
  sound.node.outputBusID = kMaster;
  sound.node.belowThresholdBehavior = kBelowThresholdToVirtual;
  sound.node.virtualBehavior = kResumeFromElapsedTime;
  sound.node.virtualOverridesParent = 1;
  sound.loopCount = c.loops;
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{}),
                                            qt::SoundItem(kSound, sound)};
  quill::test::AddPlayEvent(items, kEvent, kAction, kSound, kBank);
  writer.Hierarchy(items);
  return writer;
}

class VirtualLoopHeard : public quill::test::EngineOverFolderFixture,
                         public ::testing::WithParamInterface<LoopCase> {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWithBank(RampBank(GetParam()), kBank, kPlayer));
    FramesFromTheTest();
  }
  void TearDown() override {
    static_cast<void>(quill::test::RestoreVolumeThreshold());
    EngineOverFolderFixture::TearDown();
  }
};

// A looped voice goes virtual for a few buffers and comes back: what it plays then is
// where its time has come to in its loop, sample for sample, and it ends when its last
// loop would have ended heard. Whatever its source had handed over and it had not played
// yet when it went virtual counts toward the time it skips.
TEST_P(VirtualLoopHeard, ComesBackWhereItsTimeHasComeAndEndsOnTime) {
  const LoopCase& c = GetParam();
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  constexpr int kBuffers = 24;
  for (int b = 0; b < kBuffers; ++b) {
    if (b == 2) {
      ASSERT_EQ(SND::SoundEngine::SetVolumeThreshold(0.0f), SND_Success);
    }
    if (b == 6) {
      ASSERT_EQ(SND::SoundEngine::SetVolumeThreshold(-96.3f), SND_Success);
    }
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 0u);
  const auto blocks = capture.Blocks();
  // The voice starts in the first buffer heard, fading in over it; the next gives the
  // gain of one step of the ramp.
  size_t start = 0;
  while (start < blocks.size() && (blocks[start].silence || blocks[start].samples[2] == 0.0f)) {
    ++start;
  }
  ASSERT_LT(start + 1, blocks.size());
  ASSERT_FALSE(blocks[start + 1].silence);
  const float step = blocks[start + 1].samples[2] - blocks[start + 1].samples[0];
  ASSERT_GT(step, 0.0f);
  const uint64_t total = uint64_t{c.frames} * c.loops;
  uint64_t lastHeard = 0;
  for (size_t b = start + 1; b < blocks.size(); ++b) {
    if (blocks[b].silence) {
      continue;
    }
    for (uint32_t i = 0; i < kFrames; ++i) {
      // Silence (the buffers virtual, and after the end) is left out.
      const long got = std::lround(blocks[b].samples[2 * i] / step);
      if (got == 0) {
        continue;
      }
      const uint64_t time = (b - start) * uint64_t{kFrames} + i;
      ASSERT_LT(time, total) << "heard past its end, at buffer " << b << " frame " << i;
      ASSERT_EQ(got, static_cast<long>(time % c.frames) + 1) << "buffer " << b << " frame " << i;
      lastHeard = time;
    }
  }
  EXPECT_EQ(lastHeard, total - 1) << "its last loop was cut";
}

INSTANTIATE_TEST_SUITE_P(Loops, VirtualLoopHeard,
                         ::testing::Values(LoopCase{"WrappedInTheBufferBeforeItWentVirtual", 3000, 4},
                                           LoopCase{"WrappingWhileVirtual", 5000, 4},
                                           LoopCase{"NotLooped", 12000, 1}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
