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
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "support/TempDir.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndObjectItems.h"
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
  ::tools::SampleMedia dc;
  dc.channels = c.channels;
  dc.channelMask = c.channelMask;
  dc.rate = 48000;
  dc.samples.assign(size_t{c.channels} * 4800, 8192);
  const std::vector<qt::SndMediaDesc> media = {{kMedium, ::tools::WritePcmMedia(dc), 0}};
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kBank;
  writer.Header(header);
  const qt::SndMediaLayout layout = qt::LayOutMedia(media, 16);
  writer.MediaIndex(layout);
  const size_t dataBody = writer.ChunkOffset(writer.MediaData(layout)) + kSndChunkHeaderSize;
  qt::SndSoundDesc sound;
  sound.source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
  sound.source.sourceID = kMedium;
  sound.source.fileID = kBank;
  sound.source.offset = static_cast<uint32_t>(dataBody + layout.index[0].offset);
  sound.source.size = layout.index[0].size;
  sound.node.outputBusID = kMaster;
  sound.loopCount = 0; // endless
  qt::SndActionDesc play;
  play.targetID = kSound;
  play.params = qt::PlayActionParams({}, kBank);
  writer.Hierarchy({qt::BusItem(kMaster, qt::SndBusDesc{}), qt::SoundItem(kSound, sound),
                    qt::ActionRecordItem(kAction, kSndActionPlay, play), qt::EventItem(kEvent, {kAction})});
  return writer;
}

class MediaHeard : public quill::test::EngineOverFolderFixture {
protected:
  void Start(const MediaLayoutCase& media) {
    ASSERT_TRUE(LayoutBank(media).WriteFile(dir / (std::to_string(kBank) + ".bnk")));
    ASSERT_NO_FATAL_FAILURE(StartOverFolder(dir.Str()));
    ASSERT_EQ(SND::SoundEngine::RegisterGameObj(kPlayer), SND_Success);
    ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
    g_pAudioMgr->Stop();
  }

  // Whether every sample of every buffer since the records were cleared is a number.
  bool AllFinite() const {
    for (const auto& block : capture.Blocks()) {
      for (const float v : block.samples) {
        if (!std::isfinite(v)) {
          return false;
        }
      }
    }
    return true;
  }

  void Frame() {
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    g_pAudioMgr->Perform();
  }

  quill::test::TempDir dir;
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
