// The master bus of a bank heard end to end: a bank from the bank writer whose first bus
// becomes the master, loaded by the running bank manager; its sound posted by an event
// and played by the upper renderer over the lower engine, the state and game-parameter
// changes going through the engine's own calls, the output caught by the capture sink.
// A master bus that mixes nothing of its own has its volume folded into the voices, and
// heard once however and whenever it is lowered.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BankPlaySupport.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/math/SndMath.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "support/sound/InertEffectPlugin.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndNodeStateGroupsWriter.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;
using quill::test::DcFile;

constexpr SndUniqueID kBank = 520;
constexpr SndUniqueID kMaster = 5200;
constexpr SndUniqueID kSound = 5201;
constexpr SndUniqueID kMedium = 5202;
constexpr SndUniqueID kAction = 5203;
constexpr SndUniqueID kEvent = 5204;
constexpr SndUniqueID kQuietState = 5205; // the state object: -6 dB
constexpr uint32_t kGroup = 5206;
constexpr uint32_t kQuiet = 5207; // the group's state that maps to it
constexpr uint32_t kParameter = 5208;
constexpr SndUniqueID kFx = 5209;
constexpr uint32_t kPlugin = 0x5C;
constexpr SndGameObjectID kObject = 42;

// The master bus follows the group (its quiet state at -6 dB) and the game parameter
// (0 dB at 0, -6 dB at 100), and with `effect` runs an effect that passes the sound as it
// comes, so that it mixes by itself; the sound plays stereo DC of 0.5 on it, endlessly.
std::vector<uint8_t> MasterBusBank(bool effect) {
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kBank;
  writer.Header(header);
  qt::SndGlobalSettingsDesc settings;
  settings.stateGroups = {{kGroup, 0, {}, 0}};
  writer.GlobalSettings(settings);
  const qt::SndMediaLayout layout = qt::LayOutMedia({{kMedium, DcFile(3000, 16384), 0}}, 16);
  writer.MediaIndex(layout);
  const size_t data = writer.MediaData(layout);
  qt::SndBusDesc master;
  master.stateGroups = qt::StateGroupsPart({{kGroup, 0, {{kQuiet, kQuietState}}}});
  master.curves = {qt::LinearCurve(kParameter, SndParam_Volume, 1, -6.0f)};
  std::vector<qt::SndBankItemDesc> items = {qt::StateItem(kQuietState, -6.0f, 0.0f, 0.0f, 0.0f)};
  if (effect) {
    qt::SndFxDesc fx;
    fx.pluginID = kPlugin << 16 | SndPluginTypeEffect;
    items.push_back(qt::FxShareSetItem(kFx, fx));
    master.effects = {{0, kFx, 1, 0}};
  }
  qt::SndSoundDesc sound;
  sound.source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
  sound.source.sourceID = kMedium;
  sound.source.fileID = kBank;
  sound.source.offset = static_cast<uint32_t>(writer.ChunkOffset(data) + kSndChunkHeaderSize);
  sound.source.size = layout.index[0].size;
  sound.loopCount = 0;
  sound.node.outputBusID = kMaster;
  qt::SndActionDesc play;
  play.targetID = kSound;
  play.params = qt::PlayActionParams({}, kBank);
  items.insert(items.end(),
               {qt::BusItem(kMaster, master), qt::SoundItem(kSound, sound),
                qt::ActionRecordItem(kAction, kSndActionPlay, play), qt::EventItem(kEvent, {kAction})});
  writer.Hierarchy(items);
  return writer.Bytes();
}

enum class Lowering { State, GameParameter };

struct MasterCase {
  const char* name;
  Lowering by;
  bool beforeThePost; // else two buffers into the play
  bool masterEffect;
};

class BankMasterBus : public quill::test::BankPlayTest, public ::testing::WithParamInterface<MasterCase> {
protected:
  BankMasterBus() { ownMasterBus = false; }

  void SetUp() override {
    BankPlayTest::SetUp();
    // The lower engine's end forgets it.
    ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, kPlugin,
                                             &quill::test::PassEffect::Create,
                                             &quill::test::NoParams::Create),
              SND_Success);
  }

  static void Lower(Lowering by) {
    if (by == Lowering::State) {
      ASSERT_EQ(SND::SoundEngine::SetState(kGroup, kQuiet), SND_Success);
    } else {
      ASSERT_EQ(SND::SoundEngine::SetRTPCValue(kParameter, 100.0f), SND_Success);
    }
  }
};

TEST_P(BankMasterBus, AtMinus6dBIsHeardOnce) {
  const MasterCase& c = GetParam();
  LoadImage(MasterBusBank(c.masterEffect), kBank);
  Register(kObject);
  if (c.beforeThePost) {
    Lower(c.by);
  }
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kObject), 0u);
  Wake();
  Wake();
  if (!c.beforeThePost) {
    Lower(c.by);
  }
  for (int i = 0; i < 4; ++i) {
    Wake();
  }
  ASSERT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u);
  const auto blocks = capture.Blocks();
  ASSERT_EQ(blocks.size(), 6u);
  // A state moves the bus's offset through the engine's gain tables, which land near
  // -6 dB but not on it: the level heard is the one the bus holds, once.
  CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kMaster);
  auto* const master = dynamic_cast<CSndBus*>(found);
  ASSERT_NE(master, nullptr);
  EXPECT_TRUE(master->IsMasterBus()) << "the bank's first bus";
  EXPECT_EQ(master->NeedsSubmix(), c.masterEffect);
  const float masterDb = master->GetAccumulatedVolume(1);
  found->Release();
  EXPECT_NEAR(masterDb, -6.0f, 0.01f);
  // Whatever ramp the change took, the last two buffers stand at that level.
  const float expected = 0.5f * SndMath::dBToLin(masterDb);
  for (size_t b = 4; b < blocks.size(); ++b) {
    ASSERT_FALSE(blocks[b].silence) << "buffer " << b;
    for (size_t i = 0; i < blocks[b].samples.size(); ++i) {
      ASSERT_EQ(blocks[b].samples[i], expected) << "buffer " << b << " sample " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lowerings, BankMasterBus,
    ::testing::Values(
        MasterCase{"StateBeforeThePost", Lowering::State, true, false},
        MasterCase{"StateWhilePlaying", Lowering::State, false, false},
        MasterCase{"GameParameterBeforeThePost", Lowering::GameParameter, true, false},
        MasterCase{"GameParameterWhilePlaying", Lowering::GameParameter, false, false},
        MasterCase{"StateBeforeThePostWithAnEffect", Lowering::State, true, true},
        MasterCase{"StateWhilePlayingWithAnEffect", Lowering::State, false, true},
        MasterCase{"GameParameterBeforeThePostWithAnEffect", Lowering::GameParameter, true, true},
        MasterCase{"GameParameterWhilePlayingWithAnEffect", Lowering::GameParameter, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
