// Buses of every layout heard on either output through the whole engine: a bank from the
// bank writer holds a bus of one speaker layout with an effect (so that it mixes on its
// own) and a sound of mono DC on it, and under that bus one that hosts the environmental
// sends with a sound of its own; its frames run from the test's thread and the output is
// read from the capture sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/InertEffectPlugin.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 13;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kBus = 22;
constexpr SndUniqueID kHost = 23; // under the bus, hosts the sends
constexpr SndUniqueID kEnvironment = 321;
constexpr SndUniqueID kSentSound = 75; // on the host
constexpr SndUniqueID kEffect = 320;
constexpr SndUniqueID kMedium = 610;
constexpr SndUniqueID kSound = 74;
constexpr SndUniqueID kAction = 84;
constexpr SndUniqueID kEvent = 94;
constexpr SndGameObjectID kPlayer = 2;
constexpr uint32_t kPassPlugin = 0x5E;
constexpr SndPluginID kPassKey = (kPassPlugin << 16) | SndPluginTypeEffect;

struct LayoutCase {
  const char* name;
  uint16_t busMask;
  uint32_t outputMask;
};

qt::SndBankWriter LayoutBank(uint16_t busMask) {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kBank);
  const quill::test::BankMedia media = quill::test::WriteBankMedia(
      writer, {{kMedium, ::tools::WritePcmMedia(quill::test::DcSamples(1, 48000, 4800, 8192)), 0}});
  qt::SndBusDesc bus;
  bus.parentBusID = kMaster;
  bus.channelMask = busMask;
  bus.effects = {{0, kEffect, 1, 0}};
  qt::SndFxDesc fx;
  fx.pluginID = kPassKey;
  qt::SndSoundDesc sound;
  sound.source = media.Source(0, kBank);
  sound.node.outputBusID = kBus;
  sound.loopCount = 0; // endless
  qt::SndBusDesc host;
  host.parentBusID = kBus;
  host.submix = 1;
  qt::SndSoundDesc sent = sound;
  sent.node.outputBusID = kHost;
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{}),
                                            qt::BusItem(kBus, bus),
                                            qt::BusItem(kHost, host),
                                            qt::FxShareSetItem(kEffect, fx),
                                            qt::FxShareSetItem(kEnvironment, fx),
                                            qt::SoundItem(kSound, sound),
                                            qt::SoundItem(kSentSound, sent)};
  quill::test::AddPlayEvent(items, kEvent, kAction, kSound, kBank);
  quill::test::AddPlayEvent(items, kEvent + 1, kAction + 1, kSentSound, kBank);
  writer.Hierarchy(items);
  return writer;
}

class BusLayoutHeard : public quill::test::EngineOverFolderFixture,
                       public ::testing::WithParamInterface<LayoutCase> {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    capture.SetChannelMask(GetParam().outputMask);
    ASSERT_NO_FATAL_FAILURE(
        StartWithBank(LayoutBank(GetParam().busMask), kBank, kPlayer,
                      {{kPassPlugin, &quill::test::PassEffect::Create, &quill::test::NoParams::Create}}));
    FramesFromTheTest();
  }
};

// A voice on a bus of any layout is heard on either output: a bus whose speakers the
// output lacks mixes in the output's layout rather than drop its voices.
TEST_P(BusLayoutHeard, IsHeard) {
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  for (int i = 0; i < 6; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 1u);
  const auto blocks = capture.Blocks();
  ASSERT_FALSE(blocks.empty());
  float most = 0.0f;
  for (const float v : blocks.back().samples) {
    ASSERT_TRUE(std::isfinite(v));
    most = std::max(most, std::abs(v));
  }
  EXPECT_GT(most, 0.05f);
}

// What a voice under the bus sends to an environment is heard through the bus, whatever
// its layout: the environment mixes in the output's layout, and a bus of one speaker
// takes all of it on that speaker rather than drop what lies on the others.
TEST_P(BusLayoutHeard, AnEnvironmentSentToUnderItIsHeard) {
  const SndEnvironmentValue send{kEnvironment, 1.0f};
  ASSERT_EQ(SND::SoundEngine::SetGameObjectEnvironmentsValues(kPlayer, &send, 1), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetGameObjectDryLevelValue(kPlayer, 0.0f), SND_Success);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent + 1, kPlayer), 0u);
  for (int i = 0; i < 6; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 1u);
  EXPECT_TRUE(AllFinite());
  const float wet = LastPeak();
  EXPECT_GT(wet, 0.05f) << "the environment is not heard";
  if (GetParam().busMask == 0x4 && GetParam().outputMask == 0x3F) {
    // Spread over four of the environment's five main speakers, it arrives within a
    // decibel of the same sound played on the bus itself.
    SND::SoundEngine::StopAll(kPlayer);
    ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
    for (int i = 0; i < 6; ++i) {
      Frame();
    }
    const float dry = LastPeak();
    EXPECT_GT(wet, dry * 0.89f);
    EXPECT_LE(wet, dry);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BusLayoutHeard,
    ::testing::Values(LayoutCase{"StereoOnStereo", 0x3, 0x3}, LayoutCase{"CentreOnStereo", 0x4, 0x3},
                      LayoutCase{"QuadOnStereo", 0x33, 0x3}, LayoutCase{"RearsOnStereo", 0x30, 0x3},
                      LayoutCase{"FiveOneOnStereo", 0x3F, 0x3}, LayoutCase{"CentreOnFiveOne", 0x4, 0x3F},
                      LayoutCase{"QuadOnFiveOne", 0x33, 0x3F}, LayoutCase{"ThreeOnFiveOne", 0x7, 0x3F},
                      LayoutCase{"FiveOneOnFiveOne", 0x3F, 0x3F}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

} // namespace
