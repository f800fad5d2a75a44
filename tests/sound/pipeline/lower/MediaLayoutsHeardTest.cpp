// Media of every speaker layout a file may name heard through the whole engine: a bank
// from the bank writer holds one 2D sound of DC whose media name their channels' speakers
// as outside tools write them; its frames run from the test's thread and the output is
// read from the capture sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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

constexpr SndUniqueID kBank = 14;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kMedium = 620;
constexpr SndUniqueID kSound = 78;
constexpr SndUniqueID kAction = 86;
constexpr SndUniqueID kEvent = 96;
constexpr SndGameObjectID kPlayer = 2;

struct MediaLayoutCase {
  const char* name;
  uint16_t channels;
  uint32_t channelMask;
};

qt::SndBankWriter LayoutBank(const MediaLayoutCase& c) {
  ::tools::SampleMedia dc = quill::test::DcSamples(c.channels, 48000, 4800, 8192);
  dc.channelMask = c.channelMask;
  qt::SndBankWriter writer = quill::test::BankWithHeader(kBank);
  const quill::test::BankMedia media =
      quill::test::WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(dc), 0}});
  qt::SndSoundDesc sound;
  sound.source = media.Source(0, kBank);
  sound.node.outputBusID = kMaster;
  sound.loopCount = 0; // endless
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{}),
                                            qt::SoundItem(kSound, sound)};
  quill::test::AddPlayEvent(items, kEvent, kAction, kSound, kBank);
  writer.Hierarchy(items);
  return writer;
}

class MediaHeard : public quill::test::EngineOverFolderFixture {
protected:
  void Start(const MediaLayoutCase& media) {
    ASSERT_NO_FATAL_FAILURE(StartWithBank(LayoutBank(media), kBank, kPlayer));
    FramesFromTheTest();
  }
};

class MediaLayoutHeard : public MediaHeard, public ::testing::WithParamInterface<MediaLayoutCase> {
protected:
  void SetUp() override {
    MediaHeard::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
  }
};

// Whatever speakers a file names for its channels, a 2D sound of it is heard on both
// sides of a stereo output: a layout of its channel count stands in for one the panner
// has no place for.
TEST_P(MediaLayoutHeard, IsHeardOnBothSides) {
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 1u);
  const auto blocks = capture.Blocks();
  ASSERT_FALSE(blocks.empty());
  ASSERT_FALSE(blocks.back().silence) << "nothing heard";
  float left = 0.0f;
  float right = 0.0f;
  const std::vector<float>& samples = blocks.back().samples;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    ASSERT_TRUE(std::isfinite(samples[i]) && std::isfinite(samples[i + 1]));
    left = std::max(left, std::abs(samples[i]));
    right = std::max(right, std::abs(samples[i + 1]));
  }
  EXPECT_GT(left, 0.05f);
  EXPECT_GT(right, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MediaLayoutHeard,
    ::testing::Values(MediaLayoutCase{"MonoCentre", 1, 0x4}, MediaLayoutCase{"MonoFrontLeft", 1, 0x1},
                      MediaLayoutCase{"Stereo", 2, 0x3}, MediaLayoutCase{"StereoRears", 2, 0x30},
                      MediaLayoutCase{"StereoSides", 2, 0x600}, MediaLayoutCase{"FiveOne", 6, 0x3F},
                      MediaLayoutCase{"FiveOneSides", 6, 0x60F}, MediaLayoutCase{"FourWithLfe", 5, 0x3B}),
    [](const ::testing::TestParamInfo<MediaLayoutCase>& info) { return std::string(info.param.name); });

// What the game writes into a voice's gains from its speaker-volume callback: on the
// first call only, the values it is handed on later calls go back as they came.
struct GainsWritten {
  const char* name;
  float value;
};
float s_written = 0.0f;
int s_calls = 0;

void WriteOnce(SndCallbackType type, SndCallbackInfo* info) {
  if (type != SndCallback_SpeakerVolumeMatrix || s_calls++ != 0) {
    return;
  }
  auto* const matrix = static_cast<SndSpeakerVolumeMatrixCallbackInfo*>(info);
  for (float& gain : matrix->pVolumesDry[0].volumes) {
    gain = s_written;
  }
}

class SpeakerVolumesWritten : public MediaHeard, public ::testing::WithParamInterface<GainsWritten> {};

// A gain the game writes that is no number silences the voice for that buffer and no
// longer: the voice's gains go on from what they are, and what is heard stays a number.
TEST_P(SpeakerVolumesWritten, LeaveNoNumberThatIsNotOne) {
  ASSERT_NO_FATAL_FAILURE(Start({"Mono", 1, 0x4}));
  s_written = GetParam().value;
  s_calls = 0;
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer, SndCallback_SpeakerVolumeMatrix, &WriteOnce), 0u);
  for (int i = 0; i < 6; ++i) {
    Frame();
  }
  EXPECT_GT(s_calls, 1);
  EXPECT_TRUE(AllFinite());
  const auto blocks = capture.Blocks();
  ASSERT_FALSE(blocks.empty());
  ASSERT_FALSE(blocks.back().silence);
  EXPECT_GT(std::abs(blocks.back().samples[0]), 0.05f) << "heard again";
}

INSTANTIATE_TEST_SUITE_P(Gains, SpeakerVolumesWritten,
                         ::testing::Values(GainsWritten{"NaN", std::numeric_limits<float>::quiet_NaN()},
                                           GainsWritten{"Infinity", std::numeric_limits<float>::infinity()}),
                         [](const ::testing::TestParamInfo<GainsWritten>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
