// The sample tree's banks heard event by event: each event the game posts is played by
// the whole engine, its frames run from the test's thread, and reaches the output; the
// short sounds end by themselves, the music loops until stopped; a bus whose volume
// parameter is at 0 is silent while the others are heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "SampleEngineFixture.h"
#include "sound/core/audio/CSndAudioMgr.h"

namespace {

namespace qt = quill::tools;

class SampleBanksHeard : public quill::test::SampleEngineFixture {
protected:
  void SetUp() override {
    SampleEngineFixture::SetUp();
    LoadInitBank();
    SndUniqueID mainID = 0;
    ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, mainID), SND_Success);
    // From here on the test's thread runs the frames; the bank and I/O threads go on.
    g_pAudioMgr->Stop();
  }
};

const char* KindName(qt::SampleSoundKind kind) {
  switch (kind) {
  case qt::SampleSoundKind::Effect:
    return "Effect";
  case qt::SampleSoundKind::Voice:
    return "Voice";
  case qt::SampleSoundKind::Music:
    return "Music";
  }
  return "Unknown";
}

class SampleBankEventHeard : public SampleBanksHeard, public ::testing::WithParamInterface<size_t> {};

TEST_P(SampleBankEventHeard, IsHeardAndEndsOrLoops) {
  const qt::SampleEvent& event = qt::SampleBankEvents()[GetParam()];
  ASSERT_NE(SND::SoundEngine::PostEvent(event.eventID, kGameObject), 0u);
  ASSERT_TRUE(FramesUntilHeard(2000)) << "nothing heard";
  // Effects last 125 ms, voices 250 ms (6 and 12 buffers); 120 buffers are more than the
  // music's 2 s pass.
  const bool ended = FramesUntilQuiet(120);
  EXPECT_EQ(ended, event.kind != qt::SampleSoundKind::Music)
      << (ended ? "the music ended by itself" : "the sound went on");
  SND::SoundEngine::StopAll(kGameObject);
  EXPECT_TRUE(FramesUntilQuiet(10)) << "stopped";
  // The master holds the last buffer's data one buffer more.
  Frame();
  Frame();
  ASSERT_FALSE(capture.Blocks().empty());
  EXPECT_TRUE(capture.Blocks().back().silence) << "silence once nothing plays";
}

INSTANTIATE_TEST_SUITE_P(Events, SampleBankEventHeard,
                         ::testing::Range<size_t>(0, qt::SampleBankEvents().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           const qt::SampleEvent& event = qt::SampleBankEvents()[info.param];
                           char id[16];
                           std::snprintf(id, sizeof(id), "%08X", event.eventID);
                           return std::string(KindName(event.kind)) + "_" + id;
                         });

struct SilencedCase {
  const char* name;
  uint32_t volumeParameter;
  qt::SampleSoundKind silenced;
  qt::SampleSoundKind heard;
};

class SampleBusSilenced : public SampleBanksHeard, public ::testing::WithParamInterface<SilencedCase> {};

TEST_P(SampleBusSilenced, ByItsVolumeParameterAtZeroWhileTheOthersAreHeard) {
  const SilencedCase& c = GetParam();
  ASSERT_EQ(SND::SoundEngine::SetRTPCValue(c.volumeParameter, 0.0f), SND_Success);
  ASSERT_NE(SND::SoundEngine::PostEvent(EventOf(c.silenced), kGameObject), 0u);
  for (int i = 0; i < 30; ++i) {
    Frame();
  }
  EXPECT_EQ(HeardBuffers(), 0u);
  SND::SoundEngine::StopAll(kGameObject);
  ASSERT_TRUE(FramesUntilQuiet(10));
  ASSERT_NE(SND::SoundEngine::PostEvent(EventOf(c.heard), kGameObject), 0u);
  EXPECT_TRUE(FramesUntilHeard(2000)) << "another bus is heard";
}

INSTANTIATE_TEST_SUITE_P(
    Buses, SampleBusSilenced,
    ::testing::Values(SilencedCase{"Music", qt::kSampleMusicVolume, qt::SampleSoundKind::Music,
                                   qt::SampleSoundKind::Effect},
                      SilencedCase{"Effects", qt::kSampleEffectsVolume, qt::SampleSoundKind::Effect,
                                   qt::SampleSoundKind::Voice},
                      SilencedCase{"Voices", qt::kSampleVoiceVolume, qt::SampleSoundKind::Voice,
                                   qt::SampleSoundKind::Music}),
    [](const ::testing::TestParamInfo<SilencedCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The engine's frame steps the hierarchy's transitions: a stop with a fade of 100 ms
// (five buffers) lowers the music buffer by buffer and ends it.
TEST_F(SampleBanksHeard, AStopWithAFadeEndsTheMusicWithinItsFade) {
  const SndPlayingID id = SND::SoundEngine::PostEvent(EventOf(qt::SampleSoundKind::Music, 1), kGameObject);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(FramesUntilHeard(2000));
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  SND::SoundEngine::StopPlayingID(id, 100);
  capture.ClearRecords();
  for (int i = 0; i < 8 && PlayingVoices() != 0; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 0u) << "the fade ended the music";
  const auto blocks = capture.Blocks();
  ASSERT_GE(blocks.size(), 5u);
  // The fade's gain falls across each buffer: the loudest sample of each later buffer of
  // the fade is below the first buffer's.
  auto peak = [](const quill::test::SndCapturedBlock& block) {
    float most = 0.0f;
    for (const float v : block.samples) {
      most = std::max(most, std::abs(v));
    }
    return most;
  };
  EXPECT_GT(peak(blocks[0]), 0.0f);
  EXPECT_LT(peak(blocks[3]), peak(blocks[0]));
}

} // namespace
