// A bus effect gone wrong heard through the whole engine: a bank from the bank writer
// with an effect that turns a few samples of every buffer into NaN and infinities, in a
// bus's slot, on the master or in an environment, and a second sound that plays beside
// it; the frames run from the test's thread and the output is read from the capture sink.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/system/CriticalSection.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/InertEffectPlugin.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 16;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kBus = 20;  // runs the effect when the case puts it on a bus
constexpr SndUniqueID kHost = 21; // hosts the environmental sends
constexpr SndUniqueID kFx = 300;  // a share set, and the environment's ID
constexpr SndUniqueID kMedium = 500;
constexpr SndUniqueID kSound = 70;      // on the bus whose effect goes wrong
constexpr SndUniqueID kOtherSound = 71; // on the master
constexpr SndUniqueID kShortSound = 72; // beside the first, played once
constexpr SndUniqueID kShortMedium = 501;
constexpr SndUniqueID kAction = 80;
constexpr SndUniqueID kEvent = 90;
constexpr SndGameObjectID kPlayer = 2;
constexpr uint32_t kPlugin = 0x5E;
constexpr SndPluginID kKey = (kPlugin << 16) | SndPluginTypeEffect;
constexpr uint32_t kFirstBad = 10; // frames 10 to 12 of each channel

// Turns frames 10 to 12 of every channel into NaN, +infinity and -infinity, every buffer,
// as a plug-in gone wrong does.
class PoisonEffect final : public quill::test::InPlaceEffect<PoisonEffect> {
public:
  void Execute(SndAudioBuffer* buffer) override {
    for (uint32_t c = 0; c < buffer->NumChannels(); ++c) {
      buffer->Channel(c)[kFirstBad] = std::numeric_limits<float>::quiet_NaN();
      buffer->Channel(c)[kFirstBad + 1] = std::numeric_limits<float>::infinity();
      buffer->Channel(c)[kFirstBad + 2] = -std::numeric_limits<float>::infinity();
    }
  }
};

enum class Where { Bus, Master, Environment };

struct GoneWrongCase {
  const char* name;
  Where where;
  // Whether the other sound goes through the effect too (both on the master).
  bool otherThroughTheEffect;
};

// The master, a bus and the host of the sends under it, the effect where the case puts
// it, an endless sound of mono DC on the effect's bus (on the host for the environment)
// and one on the master, an event for each; and a sound beside the first that plays a
// short burst once, with an event of its own.
qt::SndBankWriter Bank(const GoneWrongCase& c) {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kBank);
  const quill::test::BankMedia media = quill::test::WriteBankMedia(
      writer, {{kMedium, ::tools::WritePcmMedia(quill::test::DcSamples(1, 48000, 4800, 4096)), 0},
               {kShortMedium, ::tools::WritePcmMedia(quill::test::DcSamples(1, 48000, 1500, 4096)), 0}});
  qt::SndFxDesc fx;
  fx.pluginID = kKey;
  qt::SndBusDesc master;
  qt::SndBusDesc bus;
  bus.parentBusID = kMaster;
  qt::SndBusDesc host;
  host.parentBusID = kMaster;
  host.submix = 1;
  if (c.where == Where::Master) {
    master.effects = {{0, kFx, 1, 0}};
  } else if (c.where == Where::Bus) {
    bus.effects = {{0, kFx, 1, 0}};
  }
  qt::SndSoundDesc sound;
  sound.source = media.Source(0, kBank);
  sound.loopCount = 0; // endless
  sound.node.outputBusID = c.where == Where::Environment ? kHost : kBus;
  qt::SndSoundDesc other = sound;
  other.node.outputBusID = kMaster;
  qt::SndSoundDesc burst = sound;
  burst.source = media.Source(1, kBank);
  burst.loopCount = 1;
  std::vector<qt::SndBankItemDesc> items = {
      qt::FxShareSetItem(kFx, fx),      qt::BusItem(kMaster, master), qt::BusItem(kBus, bus),
      qt::BusItem(kHost, host),         qt::SoundItem(kSound, sound), qt::SoundItem(kOtherSound, other),
      qt::SoundItem(kShortSound, burst)};
  quill::test::AddPlayEvent(items, kEvent, kAction, kSound, kBank);
  quill::test::AddPlayEvent(items, kEvent + 1, kAction + 1, kOtherSound, kBank);
  quill::test::AddPlayEvent(items, kEvent + 2, kAction + 2, kShortSound, kBank);
  writer.Hierarchy(items);
  return writer;
}

class BusEffectGoneWrong : public quill::test::EngineOverFolderFixture,
                           public ::testing::WithParamInterface<GoneWrongCase> {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        StartWithBank(Bank(GetParam()), kBank, kPlayer,
                      {{kPlugin, &PoisonEffect::Create, &quill::test::NoParams::Create}}));
    FramesFromTheTest();
    if (GetParam().where == Where::Environment) {
      const SndEnvironmentValue send{kFx, 1.0f};
      ASSERT_EQ(SND::SoundEngine::SetGameObjectEnvironmentsValues(kPlayer, &send, 1), SND_Success);
    }
  }
};

// A bus adds what every voice and every bus below it gives: one sample that is no number
// would take every other sound with it, there and in the master's mix. The effect's bad
// samples are heard as silence, and the other sound is heard at each of them unless the
// effect ran over it too.
TEST_P(BusEffectGoneWrong, ItsBadSamplesAreSilenceAndTheOtherSoundIsHeard) {
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent + 1, kPlayer), 0u);
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  ASSERT_EQ(PlayingVoices(), 2u);
  EXPECT_TRUE(AllFinite()) << "a sample that is no number reached the output";
  const auto blocks = capture.Blocks();
  ASSERT_FALSE(blocks.empty());
  ASSERT_FALSE(blocks.back().silence);
  const std::vector<float>& samples = blocks.back().samples;
  const uint32_t channels = blocks.back().channelMask == 0x3 ? 2 : 6;
  ASSERT_GT(samples.size(), (kFirstBad + 3) * channels);
  for (uint32_t f = kFirstBad; f < kFirstBad + 3; ++f) {
    if (GetParam().otherThroughTheEffect) {
      EXPECT_EQ(samples[f * channels], 0.0f) << "frame " << f;
    } else {
      EXPECT_GT(std::fabs(samples[f * channels]), 0.01f) << "frame " << f << " lost the other sound";
    }
  }
  EXPECT_GT(std::fabs(samples[100 * channels]), 0.01f);
}

// Once what was mixed into its bus has ended, an effect still runs over the silence for
// its tail, past the buffer's valid frames: what it gives there that is no number is
// silence too, and rings nothing on.
TEST_P(BusEffectGoneWrong, AfterItsSoundHasEndedNothingBadRingsOn) {
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent + 2, kPlayer), 0u);
  Frame();
  for (int i = 0; i < 10 && PlayingVoices() != 0; ++i) {
    Frame();
  }
  ASSERT_EQ(PlayingVoices(), 0u) << "the burst never ended";
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  EXPECT_TRUE(AllFinite()) << "a sample that is no number reached the output";
  EXPECT_EQ(LastPeak(), 0.0f);
  const plat::CriticalSectionLock lock(g_SndMainLock);
  EXPECT_EQ(CSndLEngine::GetNumMixingBuses(), 0u) << "a bus rings on";
  EXPECT_EQ(CSndLEngine::GetNumEnvironmentalBuses(), 0u) << "an environment rings on";
}

INSTANTIATE_TEST_SUITE_P(Effects, BusEffectGoneWrong,
                         ::testing::Values(GoneWrongCase{"OnABus", Where::Bus, false},
                                           GoneWrongCase{"OnTheMaster", Where::Master, true},
                                           GoneWrongCase{"InAnEnvironment", Where::Environment, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
