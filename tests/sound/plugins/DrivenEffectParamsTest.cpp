// Built-in effects whose whole-number and on/off parameters a game parameter drives, end
// to end: a bank from the bank writer whose master bus runs the effect with a curve on
// the parameter, loaded by the running bank manager; a sound playing through the bus, the
// game parameter set through the engine's own call, and the running effect's parameters
// read back. A curve always hands its value over as a float, whatever the parameter
// holds: the parameter takes the curve's value, truncated and held to its range.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../pipeline/lower/BankPlaySupport.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "sound/plugins/delay/CSndDelayFXParams.h"
#include "sound/plugins/eq/CSndParameterEQFXParams.h"
#include "sound/plugins/limiter/CSndPeakLimiterFXParams.h"
#include "sound/plugins/reverb/CSndRoomReverbFXParams.h"
#include "support/TempDir.h"
#include "support/sound/BankEngineFixture.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndEffectParamBlocks.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;
using quill::test::DcFile;

// The bank's ID also names its file in the threaded fixture, and the sound's media is looked up in
// the bank by the same ID.
constexpr SndUniqueID kBank = 530;
constexpr SndUniqueID kMaster = 5300;
constexpr SndUniqueID kSound = 5301;
constexpr SndUniqueID kMedium = 5302;
constexpr SndUniqueID kAction = 5303;
constexpr SndUniqueID kEvent = 5304;
constexpr SndUniqueID kFx = 5305;
constexpr uint32_t kParameter = 5306;
constexpr SndGameObjectID kObject = 43;
// The game parameter's value at which the curve stands on its second point.
constexpr float kDriven = 100.0f;

// One effect parameter under test: how to create the effect, its starting block, the two ends of
// the curve and what to read back afterwards. The result is widened to uint32_t so that switches,
// small integers and indices share one comparison.
struct DrivenCase {
  const char* name;
  uint32_t pluginId;
  SND::SndCreatePluginCallback createFx;
  SND::SndCreateParamCallback createParams;
  std::vector<uint8_t> block;
  int16_t paramId;
  // The curve's value while the game parameter is at 0, and at kDriven.
  float atStart;
  float driven;
  // What the running effect's parameter object holds for the parameter.
  std::function<uint32_t(SND::ISndPluginParam*)> read;
  uint32_t expected;
};

void PrintTo(const DrivenCase& c, std::ostream* os) {
  *os << c.name;
}

// The master bus runs the effect, with the curve (0, atStart) to (kDriven, driven) on the
// parameter; the sound plays stereo DC on it, endlessly.
std::vector<uint8_t> DrivenBank(const DrivenCase& c) {
  // The media chunk is written before the hierarchy because the sound's record needs the offset of
  // the data within the bank.
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kBank;
  writer.Header(header);
  const qt::SndMediaLayout layout = qt::LayOutMedia({{kMedium, DcFile(3000, 8192), 0}}, 16);
  writer.MediaIndex(layout);
  // Identifies the chunk, so that its offset can be asked for below.
  const size_t data = writer.MediaData(layout);
  qt::SndFxDesc fx;
  fx.pluginID = SndMakePluginKey(SndPluginTypeEffect, 0, c.pluginId);
  fx.params = c.block;
  qt::SndFxRTPCDesc curve;
  curve.rtpcID = kParameter;
  curve.paramID = static_cast<uint32_t>(c.paramId);
  curve.curveID = 1;
  // The curve's ends lie at 0 and kDriven, so setting the game parameter to kDriven lands exactly
  // on the second point and the expected value does not depend on how the curve runs between them.
  curve.points = {{0.0f, c.atStart, 4}, {kDriven, c.driven, 4}};
  fx.rtpc = {curve};
  qt::SndBusDesc master;
  master.effects = {{0, kFx, 1, 0}};
  qt::SndSoundDesc sound;
  sound.source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
  sound.source.sourceID = kMedium;
  sound.source.fileID = kBank;
  // ChunkOffset leads to the chunk's header, so the header's size is added to reach the samples.
  // The bank holds a single medium, so its data starts right there.
  sound.source.offset = static_cast<uint32_t>(writer.ChunkOffset(data) + kSndChunkHeaderSize);
  sound.source.size = layout.index[0].size;
  // The sound has to keep playing while the game parameter changes, or the bus could stop running
  // its effect before the result is read.
  sound.loopCount = 0;
  sound.node.outputBusID = kMaster;
  qt::SndActionDesc play;
  play.targetID = kSound;
  play.params = qt::PlayActionParams({}, kBank);
  // The records link up by ID: the event starts the action, the action plays the sound, the sound
  // feeds the master bus and the bus runs the shared effect with its curve.
  writer.Hierarchy({qt::FxShareSetItem(kFx, fx), qt::BusItem(kMaster, master), qt::SoundItem(kSound, sound),
                    qt::ActionRecordItem(kAction, kSndActionPlay, play), qt::EventItem(kEvent, {kAction})});
  return writer.Bytes();
}

// Serialises a default block after the caller has adjusted it. Callers must name Block themselves,
// because it cannot be deduced from a lambda passed as a std::function.
template <class Block> std::vector<uint8_t> Write(const std::function<void(Block&)>& change) {
  Block block;
  change(block);
  return block.Write();
}

// Called without an argument, it gives the default block unchanged.
std::vector<uint8_t> Reverb(const std::function<void(qt::ReverbBlock&)>& change = [](qt::ReverbBlock&) {}) {
  return Write<qt::ReverbBlock>(change);
}

// The cast is unchecked, so the object must come from the reverb's own parameter callback. The
// reference points into that object and lasts no longer than it does.
const SndReverbSetupValues& ReverbSetup(SND::ISndPluginParam* params) {
  return static_cast<CSndRoomReverbFXParams*>(params)->setup;
}

// Fills in the parts shared by the reverb rows. The reader is captured by value because the stored
// function outlives this call.
DrivenCase ReverbCase(const char* name, int16_t id, float atStart, float driven,
                      std::function<uint32_t(const SndReverbSetupValues&)> read, uint32_t expected,
                      std::vector<uint8_t> block = Reverb()) {
  return {name,
          SND::kRoomReverbPluginId,
          SND::CreateRoomReverbFX,
          SND::CreateRoomReverbFXParams,
          std::move(block),
          id,
          atStart,
          driven,
          [read](SND::ISndPluginParam* params) { return read(ReverbSetup(params)); },
          expected};
}

uint32_t Pattern(const SndReverbSetupValues& s) {
  return s.uPatternIndex;
}

// In each row the curve's starting value differs from the expected result, so a parameter that
// stays at the first point fails. The rows also tell conversion from copying bits: 8.0f has the
// bit pattern 0x41000000, and the low byte of 1.0f is 0, which a switch would read as off. Whole
// numbers are truncated, then held: 8.9 gives 8, 1000 gives 30 and -5 gives 0. A switch is not
// truncated first, since 0.5 must turn it on.
const DrivenCase kCases[] = {
    ReverbCase("ReverbPatternIndexTo8", 0, 0.0f, 8.0f, Pattern, 8),
    ReverbCase("ReverbPatternIndexTo8Point9TakesThe8", 0, 0.0f, 8.9f, Pattern, 8),
    ReverbCase("ReverbPatternIndexPastTheLastPatternTakesTheLast", 0, 0.0f, 1000.0f, Pattern, 30),
    ReverbCase("ReverbPatternIndexBelow0Takes0", 0, 8.0f, -5.0f, Pattern, 0),
    ReverbCase("ReverbPatternIndexAtMinusZeroTakes0", 0, 8.0f, -0.0f, Pattern, 0),
    ReverbCase(
        "ReverbDelayUnitsTo4", 14, 8.0f, 4.0f, [](const auto& s) { return s.uDelayUnits; }, 4),
    ReverbCase(
        "ReverbToneFilter2PositionTo1", 26, 3.0f, 1.0f, [](const auto& s) { return s.uFilterPosition[1]; },
        1),
    ReverbCase(
        "ReverbToneFilter1PositionPast3Takes3", 21, 0.0f, 7.0f,
        [](const auto& s) { return s.uFilterPosition[0]; }, 3),
    ReverbCase(
        "ReverbToneFilter3CurveTo5", 32, 2.0f, 5.0f, [](const auto& s) { return s.uFilterCurve[2]; }, 5),
    ReverbCase(
        "ReverbEarlyReflectionsOn", 4, 0.0f, 1.0f, [](const auto& s) { return s.bEREnabled; }, 1,
        Reverb([](qt::ReverbBlock& b) { b.erEnabled = 0; })),
    ReverbCase(
        "ReverbToneFiltersOnAtAHalf", 20, 0.0f, 0.5f, [](const auto& s) { return s.bFiltersEnabled; }, 1),
    {"DelayProcessLfeOn", SND::kDelayPluginId, SND::CreateDelayFX, SND::CreateDelayFXParams,
     Write<qt::DelayBlock>([](qt::DelayBlock& b) { b.delayTime = 0.01f, b.processLfe = 0; }), 5, 0.0f, 1.0f,
     [](SND::ISndPluginParam* p) { return uint32_t{static_cast<CSndDelayFXParams*>(p)->bProcessLFE}; }, 1},
    {"DelayFeedbackEnabledOn", SND::kDelayPluginId, SND::CreateDelayFX, SND::CreateDelayFXParams,
     Write<qt::DelayBlock>([](qt::DelayBlock& b) { b.delayTime = 0.01f; }), 4, 0.0f, 1.0f,
     [](SND::ISndPluginParam* p) { return uint32_t{static_cast<CSndDelayFXParams*>(p)->bFeedbackEnabled}; },
     1},
    {"LimiterProcessLfeOn", SND::kPeakLimiterPluginId, SND::CreatePeakLimiterFX,
     SND::CreatePeakLimiterFXParams, Write<qt::LimiterBlock>([](qt::LimiterBlock& b) { b.processLfe = 0; }),
     5, 0.0f, 1.0f,
     [](SND::ISndPluginParam* p) { return uint32_t{static_cast<CSndPeakLimiterFXParams*>(p)->bProcessLFE}; },
     1},
    {"LimiterLinkChannelsOn", SND::kPeakLimiterPluginId, SND::CreatePeakLimiterFX,
     SND::CreatePeakLimiterFXParams, Write<qt::LimiterBlock>([](qt::LimiterBlock& b) { b.link = 0; }), 6,
     0.0f, 1.0f,
     [](SND::ISndPluginParam* p) {
       return uint32_t{static_cast<CSndPeakLimiterFXParams*>(p)->bLinkChannels};
     },
     1},
    {"EQProcessLfeOn", SND::kParametricEQPluginId, SND::CreateParametricEQFX, SND::CreateParametricEQFXParams,
     Write<qt::EQBlock>([](qt::EQBlock& b) { b.processLfe = 0; }), 16, 0.0f, 1.0f,
     [](SND::ISndPluginParam* p) {
       return uint32_t{static_cast<CSndParameterEQFXParams*>(p)->m_bProcessLFE};
     },
     1},
    {"EQBand1FilterTypeTo2Point7TakesThe2", SND::kParametricEQPluginId, SND::CreateParametricEQFX,
     SND::CreateParametricEQFXParams, Write<qt::EQBlock>([](qt::EQBlock&) {}), 0, 0.0f, 2.7f,
     [](SND::ISndPluginParam* p) { return static_cast<CSndParameterEQFXParams*>(p)->m_bands[0].uFilterType; },
     2},
};

// The parameter objects of the effect's running instances.
std::vector<SND::ISndPluginParam*> RunningParams() {
  // Finds the shared effect by ID and collects the parameter object of each running instance. The
  // pointers are borrowed from the engine, so they must be used before the effect can stop.
  std::vector<SND::ISndPluginParam*> found;
  CSndIndexable* const fx = g_pIndex->GetTable(SndIndexTable::FxShareSets).GetPtrAndAddRef(kFx);
  // The effect is not in the index, for instance because its bank is not loaded; callers see an
  // empty list.
  if (fx == nullptr) {
    return found;
  }
  CSndLEngine::ForEachEffectOfFx(
      static_cast<CSndFxBase*>(fx),
      [](SND::ISndPluginParam* params, CSndRegisteredObj*, void* cookie) {
        // The callback captures nothing, so the vector travels through the cookie.
        static_cast<std::vector<SND::ISndPluginParam*>*>(cookie)->push_back(params);
      },
      &found);
  // Balances the reference taken by GetPtrAndAddRef; the early return above has none to give back.
  fx->Release();
  return found;
}

// Adding WithParamInterface is gtest's way to give parameters to a fixture that already has a base
// class.
class DrivenEffectParam : public quill::test::BankPlayTest, public ::testing::WithParamInterface<DrivenCase> {
protected:
  // The bank brings its own master bus, kMaster, so the base fixture must not supply one. The flag
  // is set in the constructor so that it holds before SetUp runs.
  DrivenEffectParam() { ownMasterBus = false; }

  void SetUp() override {
    BankPlayTest::SetUp();
    const DrivenCase& c = GetParam();
    // The lower engine's end forgets it.
    ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, c.pluginId, c.createFx, c.createParams),
              SND_Success);
  }
};

TEST_P(DrivenEffectParam, TakesTheCurvesValue) {
  const DrivenCase& c = GetParam();
  LoadImage(DrivenBank(c), kBank);
  Register(kObject);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kObject), 0u);
  // These wakes let the sound start and the bus run its effect while the curve is still at its
  // first point. Setting the game parameter earlier would test the effect's starting value, not a
  // change to a running effect.
  Wake();
  Wake();
  ASSERT_EQ(SND::SoundEngine::SetRTPCValue(kParameter, kDriven), SND_Success);
  // The new value needs the engine to run again before it can be seen in the effect's parameters.
  Wake();
  Wake();
  const std::vector<SND::ISndPluginParam*> running = RunningParams();
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(running.size(), 1u) << "the master bus runs its effect";
  EXPECT_EQ(c.read(running[0]), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Parameters, DrivenEffectParam, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine with its own threads: the game thread sweeps the game parameter up and down
// and asks for buffers while the audio thread renders the reverb, whose pattern the curve
// drives from the first to the last; the reverb ends on the curve's last value.
class DrivenEffectParamWithThreads : public quill::test::EngineOverFolderFixture {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    const std::vector<uint8_t> bank = DrivenBank(Sweep());
    // The file is named after the bank's ID, "530.bnk", and LoadBank below asks for it by that ID.
    std::ofstream file(dir / (std::to_string(kBank) + ".bnk"), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bank.data()), static_cast<std::streamsize>(bank.size()));
    // Closing flushes the stream, so the check that follows also catches a failed last write, and
    // the file is complete before the engine opens it.
    file.close();
    ASSERT_TRUE(file.good());
    // A fatal failure inside a helper returns only from the helper; this wrapper stops SetUp as
    // well.
    ASSERT_NO_FATAL_FAILURE(StartOverFolder(dir.Str()));
    ASSERT_EQ(SND::SoundEngine::RegisterPlugin(SndPluginTypeEffect, 0, SND::kRoomReverbPluginId,
                                               SND::CreateRoomReverbFX, SND::CreateRoomReverbFXParams),
              SND_Success);
    ASSERT_EQ(SND::SoundEngine::RegisterGameObj(kObject), SND_Success);
    ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
  }

  // The curve spans the patterns from 0 to 30 while the game parameter goes from 0 to kDriven.
  static DrivenCase Sweep() { return ReverbCase("ReverbPatternSwept", 0, 0.0f, 30.0f, Pattern, 30); }

  // The pattern index of the running reverb, read under the engine's lock; none while
  // the reverb does not run.
  static std::optional<uint32_t> RunningPattern() {
    // The lock is held from the search until the pattern has been copied out, because the audio
    // thread could otherwise change or drop the parameter object in between.
    const plat::CriticalSectionLock lock(g_SndMainLock);
    const std::vector<SND::ISndPluginParam*> running = RunningParams();
    // Having no instance, or more than one, counts as not running, so callers can simply ask
    // again.
    if (running.size() != 1) {
      return std::nullopt;
    }
    return ReverbSetup(running[0]).uPatternIndex;
  }
};

TEST_F(DrivenEffectParamWithThreads, TheReverbTakesTheLastValueOfASweep) {
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kObject), 0u);
  ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  // The audio thread starts the sound in its own time, so the test polls. Sweeping before the
  // reverb runs would leave its live updates untested.
  ASSERT_TRUE(quill::test::Eventually([] { return RunningPattern().has_value(); })) << "the reverb never ran";
  for (int step = 0; step <= 200; ++step) {
    // Rises from 0 to 100 and falls back to 0: step 100 gives 100, step 150 gives 50 and step 200
    // gives 0.
    const float value = static_cast<float>(step <= 100 ? step : 200 - step);
    ASSERT_EQ(SND::SoundEngine::SetRTPCValue(kParameter, value), SND_Success);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  }
  // The sweep ended on 0, where the curve gives pattern 0, so a final 30 has to come from this
  // last call and cannot simply be left over from the peak.
  ASSERT_EQ(SND::SoundEngine::SetRTPCValue(kParameter, kDriven), SND_Success);
  ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  // Polls again because the audio thread may still be working through earlier values. An empty
  // result does not equal 30, so a stopped reverb fails too, and the message then shows
  // 4294967295.
  EXPECT_TRUE(quill::test::Eventually([] { return RunningPattern() == std::optional<uint32_t>(30); }))
      << "the running reverb's pattern is " << RunningPattern().value_or(UINT32_MAX);
}

} // namespace
