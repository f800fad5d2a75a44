// Virtual voices keep time through the whole engine: a bank from the bank writer holds a
// sound too quiet to be heard, which goes virtual from its start and keeps its elapsed
// time; its frames run from the test's thread. It ends when it would have ended heard.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/PlayedBank.h"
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

} // namespace
