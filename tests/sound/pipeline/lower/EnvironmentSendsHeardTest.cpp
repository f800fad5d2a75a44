// Environmental sends heard through the whole engine: a bank from the bank writer with a
// bus that hosts the sends, a sound on it and an environment running an effect that
// passes its input on; the game object's sends, dry level and the environment's volumes
// are set through the API, the frames run from the test's thread, and the output is
// read sample by sample from the capture sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>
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
#include "tools/sound/SndContainerItems.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndNodePositioningWriter.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 10;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kHostBus = 21; // hosts the environmental sends
constexpr SndUniqueID kEnvironment = 300;
constexpr SndUniqueID kEnvironments = 5;         // 300 to 304, each running the pass effect
constexpr SndUniqueID kHalvingEnvironment = 310; // runs the halving effect
constexpr SndUniqueID kEchoEnvironment = 311;    // runs the echo effect
constexpr SndUniqueID kMedium = 500;
constexpr SndUniqueID kSound = 70;
constexpr SndUniqueID kAction = 80;
constexpr SndUniqueID kEvent = 90;
// Positioned sounds of a tone at half the output rate, looping: one on the host of the
// sends, one on the master, each played by an event of its own.
constexpr SndUniqueID kToneMedium = 501;
constexpr SndUniqueID kPositionedOnHost = 71;
constexpr SndUniqueID kPositionedOnMaster = 72;
constexpr SndUniqueID kPositionedEvent = 91; // and 92
// A sequence that goes on sample by sample from a positioned mono tone of 3000 frames
// to a positioned stereo one, on the master.
constexpr SndUniqueID kChain = 75;
constexpr SndUniqueID kChainMono = 76;
constexpr SndUniqueID kChainStereo = 77;
constexpr SndUniqueID kChainEvent = 95;
constexpr SndUniqueID kChainAction = 85;
constexpr SndUniqueID kStereoToneMedium = 502;
constexpr SndUniqueID kShortToneMedium = 503;
constexpr SndGameObjectID kPlayer = 2;
constexpr uint32_t kPassPlugin = 0x5C;
constexpr SndPluginID kPassKey = (kPassPlugin << 16) | SndPluginTypeEffect;
constexpr uint32_t kHalfPlugin = 0x5D;
constexpr SndPluginID kHalfKey = (kHalfPlugin << 16) | SndPluginTypeEffect;
constexpr uint32_t kEchoPlugin = 0x5F;
constexpr SndPluginID kEchoKey = (kEchoPlugin << 16) | SndPluginTypeEffect;
constexpr int16_t kDc = 8192; // a quarter of full scale

// An in-place effect that halves every sample it is given.
class HalfEffect final : public quill::test::InPlaceEffect<HalfEffect> {
public:
  void Execute(SndAudioBuffer* buffer) override {
    for (uint32_t c = 0; c < buffer->NumChannels(); ++c) {
      for (uint32_t f = 0; f < buffer->validFrames; ++f) {
        buffer->Channel(c)[f] *= 0.5f;
      }
    }
  }
};

// The master, the bus that hosts the sends, the environment running the pass effect,
// and a sound of looping mono DC on the host, which one event plays.
qt::SndBankWriter SendsBank(float hostVolumeDb, float obstructionLowPassAtMost, uint8_t masterBypassBits) {
  const ::tools::SampleMedia dc = quill::test::DcSamples(1, 48000, 4800, kDc);
  ::tools::SampleMedia tone = dc;
  for (size_t i = 0; i < tone.samples.size(); ++i) {
    tone.samples[i] = static_cast<int16_t>(i % 2 == 0 ? kDc : -kDc);
  }
  ::tools::SampleMedia shortTone = tone;
  shortTone.samples.resize(3000);
  ::tools::SampleMedia stereoTone = tone;
  stereoTone.channels = 2;
  stereoTone.samples.resize(2 * 48000); // a second
  for (size_t i = 0; i < stereoTone.samples.size(); ++i) {
    stereoTone.samples[i] = static_cast<int16_t>((i / 2) % 2 == 0 ? kDc : -kDc);
  }
  const std::vector<qt::SndMediaDesc> media = {{kMedium, ::tools::WritePcmMedia(dc), 0},
                                               {kToneMedium, ::tools::WritePcmMedia(tone), 0},
                                               {kStereoToneMedium, ::tools::WritePcmMedia(stereoTone), 0},
                                               {kShortToneMedium, ::tools::WritePcmMedia(shortTone), 0}};
  qt::SndBankWriter writer = quill::test::BankWithHeader(kBank);
  // Obstruction low-passes the dry path from none at 0 to `obstructionLowPassAtMost`
  // at 100 percent; every other curve is off.
  std::array<qt::SndEnvCurveDesc, kSndNumEnvironmentCurves> curves{};
  curves[1].enabled = true;
  curves[1].points = {{0.0f, 0.0f}, {100.0f, obstructionLowPassAtMost}};
  writer.EnvironmentCurves(curves);
  const quill::test::BankMedia written = quill::test::WriteBankMedia(writer, media);

  // The master runs an effect (so that its bypass bits are written), bypassed or not.
  qt::SndBusDesc master;
  master.effects = {{0, kEnvironment + 1, 1, 0}};
  master.bypassBits = masterBypassBits;
  qt::SndBusDesc host;
  host.parentBusID = kMaster;
  host.submix = 1;
  host.volume = hostVolumeDb;
  qt::SndFxDesc fx;
  fx.pluginID = kPassKey;
  qt::SndSoundDesc sound;
  sound.source = written.Source(0, kBank);
  sound.node.outputBusID = kHostBus;
  sound.loopCount = 0; // endless
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, master), qt::BusItem(kHostBus, host),
                                            qt::SoundItem(kSound, sound)};
  quill::test::AddPlayEvent(items, kEvent, kAction, kSound, kBank);
  for (SndUniqueID e = 0; e < kEnvironments; ++e) {
    items.push_back(qt::FxShareSetItem(kEnvironment + e, fx));
  }
  qt::SndFxDesc halving;
  halving.pluginID = kHalfKey;
  items.push_back(qt::FxShareSetItem(kHalvingEnvironment, halving));
  qt::SndFxDesc echo;
  echo.pluginID = kEchoKey;
  items.push_back(qt::FxShareSetItem(kEchoEnvironment, echo));
  qt::SndSoundDesc positioned = sound;
  positioned.source = written.Source(1, kBank);
  positioned.node.positioning = qt::PositioningPart(qt::GameDefinedPositioning(0));
  for (const SndUniqueID id : {kPositionedOnHost, kPositionedOnMaster}) {
    positioned.node.outputBusID = id == kPositionedOnHost ? kHostBus : kMaster;
    const SndUniqueID n = id - kPositionedOnHost;
    items.push_back(qt::SoundItem(id, positioned));
    quill::test::AddPlayEvent(items, kPositionedEvent + n, kAction + 1 + n, id, kBank);
  }
  qt::SndRandomSequenceDesc chain;
  chain.playMode = 1;
  chain.continuous = true;
  chain.transitionMode = 4; // sample by sample
  for (const auto& [id, index] : {std::pair{kChainMono, 3}, std::pair{kChainStereo, 2}}) {
    qt::SndSoundDesc item = positioned;
    item.source = written.Source(index, kBank);
    item.node.outputBusID = 0;
    item.loopCount = 1;
    items.push_back(qt::SoundItem(id, item));
    chain.children.push_back(id);
    chain.playlist.push_back({id, 50});
  }
  chain.node.outputBusID = kMaster;
  items.push_back(qt::RandomSequenceItem(kChain, chain));
  quill::test::AddPlayEvent(items, kChainEvent, kChainAction, kChain, kBank);
  writer.Hierarchy(items);
  return writer;
}

class EnvironmentSendsHeard : public quill::test::EngineOverFolderFixture {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWithBank(
        SendsBank(HostVolumeDb(), ObstructionLowPassAtMost(), MasterBypassBits()), kBank, kPlayer,
        {{kPassPlugin, &quill::test::PassEffect::Create, &quill::test::NoParams::Create},
         {kHalfPlugin, &HalfEffect::Create, &quill::test::NoParams::Create},
         {kEchoPlugin, &quill::test::EchoEffect::Create, &quill::test::NoParams::Create}}));
    FramesFromTheTest();
  }

  virtual float HostVolumeDb() const { return 0.0f; }
  virtual float ObstructionLowPassAtMost() const { return 100.0f; }
  virtual uint8_t MasterBypassBits() const { return 0; }

  // The peak of a settled buffer of the sound played with that dry level and sends,
  // stopped again before it returns.
  float SettledPeak(float dryLevel, const std::vector<SndEnvironmentValue>& sends) {
    EXPECT_EQ(SND::SoundEngine::SetGameObjectEnvironmentsValues(kPlayer, sends.data(),
                                                                static_cast<uint32_t>(sends.size())),
              SND_Success);
    EXPECT_EQ(SND::SoundEngine::SetGameObjectDryLevelValue(kPlayer, dryLevel), SND_Success);
    EXPECT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
    for (int i = 0; i < 6; ++i) {
      Frame();
    }
    const float peak = LastPeak();
    SND::SoundEngine::StopAll(kPlayer);
    for (int i = 0; i < 10 && PlayingVoices() != 0; ++i) {
      Frame();
    }
    EXPECT_EQ(PlayingVoices(), 0u);
    // The environment's bus goes with the last buffer sent to it.
    Frame();
    Frame();
    return peak;
  }
};

// Only the environment is heard (the dry path at 0): the peak of a settled buffer is the
// DC's times the environment's volume.
TEST_F(EnvironmentSendsHeard, AnEnvironmentsVolumeChangeReachesASendThatGoesOn) {
  const SndEnvironmentValue send{kEnvironment, 1.0f};
  ASSERT_EQ(SND::SoundEngine::SetGameObjectEnvironmentsValues(kPlayer, &send, 1), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetGameObjectDryLevelValue(kPlayer, 0.0f), SND_Success);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  for (int i = 0; i < 6; ++i) {
    Frame();
  }
  const float full = LastPeak();
  ASSERT_GT(full, 0.05f);
  ASSERT_EQ(SND::SoundEngine::SetEnvironmentVolume(kEnvironment, 0.25f), SND_Success);
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  EXPECT_NEAR(LastPeak(), full * 0.25f, full * 0.01f);
  EXPECT_TRUE(AllFinite());
}

// The largest step between two output samples in a row over every buffer caught, and
// where it lies.
struct Step {
  float size = 0.0f;
  size_t at = 0;
};
Step LargestStep(const std::vector<quill::test::SndCapturedBlock>& blocks) {
  Step largest;
  float last = 0.0f;
  size_t index = 0;
  for (const auto& block : blocks) {
    // The left channel of interleaved stereo frames; silence is a run of zeros.
    const size_t frames = block.silence ? block.frames : block.samples.size() / 2;
    for (size_t f = 0; f < frames; ++f, ++index) {
      const float v = block.silence ? 0.0f : block.samples[2 * f];
      if (index > 0 && std::abs(v - last) > largest.size) {
        largest = {std::abs(v - last), index};
      }
      last = v;
    }
  }
  return largest;
}

// A send to an environment whose volumes were set before it was sent to rises to its
// level over its first buffer and never past it: the environment's bus starts at the
// environment's volumes rather than ramping down to them from unity.
TEST_F(EnvironmentSendsHeard, ASendToAQuietenedEnvironmentNeverRisesPastItsLevel) {
  ASSERT_EQ(SND::SoundEngine::SetEnvironmentVolume(kEnvironment, 0.25f), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetGameObjectDryLevelValue(kPlayer, 0.0f), SND_Success);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  for (int i = 0; i < 3; ++i) {
    Frame();
  }
  capture.ClearRecords();
  const SndEnvironmentValue send{kEnvironment, 1.0f};
  ASSERT_EQ(SND::SoundEngine::SetGameObjectEnvironmentsValues(kPlayer, &send, 1), SND_Success);
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  const float settled = LastPeak();
  ASSERT_GT(settled, 0.01f);
  float most = 0.0f;
  for (const auto& block : capture.Blocks()) {
    for (const float v : block.samples) {
      most = std::max(most, std::abs(v));
    }
  }
  EXPECT_LE(most, settled * 1.001f);
  EXPECT_TRUE(AllFinite());
}

// An environment whose effect rings on after its input rings out: once the sound that
// sent to it has stopped, its echo is still heard, halving buffer by buffer, until it
// falls below the volume threshold; then the environment's bus goes.
TEST_F(EnvironmentSendsHeard, AnEnvironmentsTailIsHeardAfterItsSoundStops) {
  const SndEnvironmentValue send{kEchoEnvironment, 1.0f};
  ASSERT_EQ(SND::SoundEngine::SetGameObjectEnvironmentsValues(kPlayer, &send, 1), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetGameObjectDryLevelValue(kPlayer, 0.0f), SND_Success);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  for (int i = 0; i < 6; ++i) {
    Frame();
  }
  SND::SoundEngine::StopAll(kPlayer);
  for (int i = 0; i < 10 && PlayingVoices() != 0; ++i) {
    Frame();
  }
  ASSERT_EQ(PlayingVoices(), 0u);
  Frame(); // the last of the send, fading out
  capture.ClearRecords();
  std::vector<float> peaks;
  for (int i = 0; i < 40; ++i) {
    Frame();
    peaks.push_back(LastPeak());
  }
  ASSERT_GT(peaks[0], 0.0f) << "the tail was cut";
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_NEAR(peaks[i], peaks[i - 1] * 0.5f, peaks[i - 1] * 0.01f) << "buffer " << i << " of the tail";
  }
  EXPECT_EQ(peaks.back(), 0.0f) << "the tail ends";
  {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    EXPECT_EQ(CSndLEngine::GetNumEnvironmentalBuses(), 0u) << "and its bus goes";
  }
  EXPECT_TRUE(AllFinite());
}

// A game object that sent to four environments sends to a fifth alone: the four fade out
// over a buffer and the fifth fades in, as any change of sends does, with no step in the
// wet sound heard (the DC moves by at most its level over 1024 frames in a ramp).
TEST_F(EnvironmentSendsHeard, ASendThatReplacesAFullListFadesInWithoutAStep) {
  std::vector<SndEnvironmentValue> four;
  for (SndUniqueID e = 0; e < 4; ++e) {
    four.push_back({kEnvironment + e, 0.25f});
  }
  ASSERT_EQ(SND::SoundEngine::SetGameObjectEnvironmentsValues(kPlayer, four.data(), 4), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetGameObjectDryLevelValue(kPlayer, 0.0f), SND_Success);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  const float level = LastPeak();
  ASSERT_GT(level, 0.05f);
  capture.ClearRecords();
  Frame(); // a settled buffer to start from
  const SndEnvironmentValue fifth{kEnvironment + 4, 1.0f};
  ASSERT_EQ(SND::SoundEngine::SetGameObjectEnvironmentsValues(kPlayer, &fifth, 1), SND_Success);
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  EXPECT_NEAR(LastPeak(), level, level * 0.01f) << "the fifth is heard at the level of the four";
  const Step step = LargestStep(capture.Blocks());
  EXPECT_LT(step.size, level * 0.01f) << "a step at frame " << step.at;
  EXPECT_TRUE(AllFinite());
}

struct ObstructedCase {
  const char* name;
  SndUniqueID event;
  float lowPassAtMost; // the obstruction curve's value at full obstruction
};

class ObstructedVoice : public EnvironmentSendsHeard, public ::testing::WithParamInterface<ObstructedCase> {
protected:
  float ObstructionLowPassAtMost() const override { return GetParam().lowPassAtMost; }

  // The peak of a settled buffer of the tone ahead of the listener under that obstruction.
  float TonePeak(float obstruction) {
    EXPECT_EQ(SND::SoundEngine::SetObjectObstructionAndOcclusion(kPlayer, 0, obstruction, 0.0f), SND_Success);
    EXPECT_NE(SND::SoundEngine::PostEvent(GetParam().event, kPlayer), 0u);
    for (int i = 0; i < 6; ++i) {
      Frame();
    }
    const float peak = LastPeak();
    SND::SoundEngine::StopAll(kPlayer);
    for (int i = 0; i < 10 && PlayingVoices() != 0; ++i) {
      Frame();
    }
    EXPECT_EQ(PlayingVoices(), 0u);
    return peak;
  }
};

// Obstruction stands between the emitter and the listener whatever bus the sound takes:
// its low-pass curve muffles the dry path at full obstruction (a tone at half the output
// rate far below a thousandth of its level), on the bus that hosts the sends and on one
// that has none alike.
TEST_P(ObstructedVoice, IsLowPassedByTheObstructionCurveOnAnyBus) {
  SndSoundPosition ahead{};
  ahead.position = {0.0f, 0.0f, 10.0f};
  ahead.orientation = {0.0f, 0.0f, -1.0f};
  ASSERT_EQ(SND::SoundEngine::SetPosition(kPlayer, ahead), SND_Success);
  const float clear = TonePeak(0.0f);
  ASSERT_GT(clear, 0.05f);
  const float obstructed = TonePeak(1.0f);
  EXPECT_LT(obstructed, clear * 0.001f);
  EXPECT_TRUE(AllFinite());
}

INSTANTIATE_TEST_SUITE_P(Buses, ObstructedVoice,
                         ::testing::Values(ObstructedCase{"OnTheHostOfTheSends", kPositionedEvent, 100.0f},
                                           ObstructedCase{"OnABusWithoutSends", kPositionedEvent + 1, 100.0f},
                                           // A bank's curve past the range, or to infinity,
                                           // holds at its most.
                                           ObstructedCase{"PastTheMost", kPositionedEvent + 1, 1000.0f},
                                           ObstructedCase{"ToInfinity", kPositionedEvent + 1,
                                                          std::numeric_limits<float>::infinity()},
                                           ObstructedCase{"ToInfinityOnTheHost", kPositionedEvent,
                                                          std::numeric_limits<float>::infinity()}),
                         [](const ::testing::TestParamInfo<ObstructedCase>& info) {
                           return std::string(info.param.name);
                         });

// A sequence goes on from a mono item to a stereo one in the same voice, fully
// obstructed: the stereo item's two channels are low-passed alike, as the mono one was.
TEST_F(EnvironmentSendsHeard, AnObstructedVoiceThatGoesOnToMoreChannelsFiltersThemAll) {
  SndSoundPosition ahead{};
  ahead.position = {0.0f, 0.0f, 10.0f};
  ahead.orientation = {0.0f, 0.0f, -1.0f};
  ASSERT_EQ(SND::SoundEngine::SetPosition(kPlayer, ahead), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetObjectObstructionAndOcclusion(kPlayer, 0, 1.0f, 0.0f), SND_Success);
  ASSERT_NE(SND::SoundEngine::PostEvent(kChainEvent, kPlayer), 0u);
  float mono = 0.0f;
  for (int i = 0; i < 10; ++i) {
    Frame();
    if (i == 1) {
      mono = LastPeak(); // the mono item's second buffer
    }
  }
  ASSERT_EQ(PlayingVoices(), 1u) << "the stereo item plays on";
  EXPECT_LT(mono, 0.001f);
  EXPECT_LT(LastPeak(), 0.001f) << "the stereo item's channels are not all filtered";
  EXPECT_TRUE(AllFinite());
}

struct MasterBypassCase {
  const char* name;
  uint8_t bypassBits;
};

class EnvironmentUnderAMaster : public EnvironmentSendsHeard,
                                public ::testing::WithParamInterface<MasterBypassCase> {
protected:
  uint8_t MasterBypassBits() const override { return GetParam().bypassBits; }
};

// An environment runs its effect whatever the master does with its own: the wet path
// alone through the halving environment is heard at half the dry path alone.
TEST_P(EnvironmentUnderAMaster, RunsItsEffectWhateverTheMastersBypass) {
  const float dry = SettledPeak(1.0f, {});
  ASSERT_GT(dry, 0.0f);
  const float wet = SettledPeak(0.0f, {{kHalvingEnvironment, 1.0f}});
  EXPECT_NEAR(wet, dry * 0.5f, dry * 0.01f);
  EXPECT_TRUE(AllFinite());
}

INSTANTIATE_TEST_SUITE_P(Masters, EnvironmentUnderAMaster,
                         ::testing::Values(MasterBypassCase{"RunningItsEffects", 0},
                                           MasterBypassCase{"BypassingAllItsEffects", 0x10}),
                         [](const ::testing::TestParamInfo<MasterBypassCase>& info) {
                           return std::string(info.param.name);
                         });

struct HostVolumeCase {
  const char* name;
  float volumeDb;
};

class EnvironmentSendsUnderAHost : public EnvironmentSendsHeard,
                                   public ::testing::WithParamInterface<HostVolumeCase> {
protected:
  float HostVolumeDb() const override { return GetParam().volumeDb; }
};

// The environment's effect passes its input on, and a 2D voice's wet gains are its dry
// gains before the dry level: the wet path alone is heard at the level of the dry path
// alone, both under the volume of the bus that hosts the sends.
TEST_P(EnvironmentSendsUnderAHost, TheWetPathAloneIsHeardAtTheLevelOfTheDryPathAlone) {
  const float dry = SettledPeak(1.0f, {});
  ASSERT_GT(dry, 0.0f);
  const float wet = SettledPeak(0.0f, {{kEnvironment, 1.0f}});
  EXPECT_NEAR(wet, dry, dry * 0.01f);
  EXPECT_TRUE(AllFinite());
}

INSTANTIATE_TEST_SUITE_P(HostVolumes, EnvironmentSendsUnderAHost,
                         ::testing::Values(HostVolumeCase{"AtUnity", 0.0f},
                                           HostVolumeCase{"AtMinus12dB", -12.0f},
                                           HostVolumeCase{"AtMinus40dB", -40.0f}),
                         [](const ::testing::TestParamInfo<HostVolumeCase>& info) {
                           return std::string(info.param.name);
                         });

// A game object's send level and dry level are applied as the game gives them, above 1
// and below 0 (a phase turned over) alike; a level so large that what it multiplies no
// longer fits a float is held at the loudest gain a level may set, so that what is heard
// stays a number.
struct GameLevelCase {
  const char* name;
  float level;
  float heardTimesUnity; // of the peak at level 1, by its size
};
void PrintTo(const GameLevelCase& c, std::ostream* os) {
  *os << c.name;
}

class GameLevelsHeard : public EnvironmentSendsHeard, public ::testing::WithParamInterface<GameLevelCase> {};

TEST_P(GameLevelsHeard, OnTheWetAndTheDryPathAlike) {
  const float unity = SettledPeak(1.0f, {});
  ASSERT_GT(unity, 0.0f);
  const float want = unity * GetParam().heardTimesUnity;
  const float wet = SettledPeak(0.0f, {{kEnvironment, GetParam().level}});
  EXPECT_TRUE(AllFinite()) << "a send at " << GetParam().level;
  EXPECT_NEAR(wet, want, want * 0.01f);
  capture.ClearRecords();
  const float dry = SettledPeak(GetParam().level, {});
  EXPECT_TRUE(AllFinite()) << "a dry level of " << GetParam().level;
  EXPECT_NEAR(dry, want, want * 0.01f);
}

constexpr float kLoudestGain = 63095.734f; // +96 dB

INSTANTIATE_TEST_SUITE_P(
    Levels, GameLevelsHeard,
    ::testing::Values(GameLevelCase{"ThreeTimes", 3.0f, 3.0f}, GameLevelCase{"TurnedOver", -1.0f, 1.0f},
                      GameLevelCase{"AtTheLoudestGain", kLoudestGain, kLoudestGain},
                      GameLevelCase{"PastAnyGain", 3.0e38f, kLoudestGain},
                      GameLevelCase{"PastAnyGainTurnedOver", -3.0e38f, kLoudestGain},
                      GameLevelCase{"TheLargestFloat", std::numeric_limits<float>::max(), kLoudestGain}),
    [](const ::testing::TestParamInfo<GameLevelCase>& info) { return std::string(info.param.name); });

struct SendListCase {
  const char* name;
  std::vector<SndEnvironmentValue> sends;
};

class SendListWithEmptyEntries : public EnvironmentSendsHeard,
                                 public ::testing::WithParamInterface<SendListCase> {};

// A game that keeps its sends in a fixed array marks the unused entries with no
// environment (ID 0): they name no environment, so they are no environment named twice,
// and the sends beside them are heard as though listed alone.
TEST_P(SendListWithEmptyEntries, IsHeardAsItsSendsAlone) {
  const float alone = SettledPeak(0.0f, {{kEnvironment, 1.0f}});
  ASSERT_GT(alone, 0.05f);
  const float listed = SettledPeak(0.0f, GetParam().sends);
  EXPECT_NEAR(listed, alone, alone * 0.01f);
  EXPECT_TRUE(AllFinite());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SendListWithEmptyEntries,
    ::testing::Values(SendListCase{"EmptyEntriesAfterTheSend",
                                   {{kEnvironment, 1.0f}, {0, 0.0f}, {0, 0.0f}, {0, 0.0f}}},
                      SendListCase{"EmptyEntriesAroundTheSend", {{0, 0.0f}, {kEnvironment, 1.0f}, {0, 0.0f}}},
                      SendListCase{"EmptyEntriesBetweenTwoHalfSends",
                                   {{kEnvironment, 0.5f}, {0, 0.0f}, {kEnvironment + 1, 0.5f}, {0, 0.0f}}}),
    [](const ::testing::TestParamInfo<SendListCase>& info) { return std::string(info.param.name); });

} // namespace
