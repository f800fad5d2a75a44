// Insert effects of a bus under the master, in the running engine with its own threads:
// banks from the bank writer, the hierarchy's readers and the lower engine. A bus that
// mixes for its effects runs its own effects, whatever its parent bus runs; the parent
// runs its own once, on its own mix.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/CodePage.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/hierarchy/transitions/SndHierarchyManagerFactories.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "support/sound/BankEngineFixture.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/InertEffectPlugin.h"
#include "support/sound/PlayedBank.h"
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "support/sound/SoundEngineFixture.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;
using quill::test::Eventually;
using quill::test::NoParams;
using quill::test::PassEffect;

constexpr SndUniqueID kBank = 12;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kBus = 20;
constexpr SndUniqueID kMasterFx = 300; // a share set
constexpr SndUniqueID kBusFx = 301;
constexpr SndUniqueID kMedium = 500;
constexpr SndUniqueID kSound = 70;
constexpr SndUniqueID kAction = 80;
constexpr SndUniqueID kEvent = 90;
constexpr SndGameObjectID kPlayer = 2;
constexpr uint32_t kPlugin = 0x5C;
constexpr SndPluginID kKey = (kPlugin << 16) | SndPluginTypeEffect;

struct BusEffectsCase {
  const char* name;
  bool masterHasEffect;
  bool busEffectIsShareSet;
  uint8_t busSlot;
};

// The master, with or without its effect in slot 0; a bus under it with its own effect;
// an endless sound on the bus, and an event that plays it.
qt::SndBankWriter Bank(const BusEffectsCase& c) {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kBank);
  const quill::test::BankMedia media = quill::test::WriteBankMedia(
      writer, {{kMedium, ::tools::WritePcmMedia(quill::test::DcSamples(1, 48000, 4800, 4096)), 0}});
  qt::SndFxDesc fx;
  fx.pluginID = kKey;
  qt::SndBusDesc master;
  if (c.masterHasEffect) {
    master.effects = {{0, kMasterFx, 1, 0}};
  }
  qt::SndBusDesc bus;
  bus.parentBusID = kMaster;
  bus.effects = {{c.busSlot, kBusFx, static_cast<uint8_t>(c.busEffectIsShareSet ? 1 : 0), 0}};
  qt::SndSoundDesc sound;
  sound.source = media.Source(0, kBank);
  sound.loopCount = 0; // endless
  sound.node.outputBusID = kBus;
  std::vector<qt::SndBankItemDesc> items = {
      qt::FxShareSetItem(kMasterFx, fx),
      c.busEffectIsShareSet ? qt::FxShareSetItem(kBusFx, fx) : qt::FxCustomItem(kBusFx, fx),
      qt::BusItem(kMaster, master), qt::BusItem(kBus, bus), qt::SoundItem(kSound, sound)};
  quill::test::AddPlayEvent(items, kEvent, kAction, kSound, kBank);
  writer.Hierarchy(items);
  return writer;
}

class BankBusEffects : public quill::test::EngineOverFolderFixture,
                       public ::testing::WithParamInterface<BusEffectsCase> {
protected:
  // The frames run on the audio manager's own thread.
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        StartWithBank(Bank(GetParam()), kBank, kPlayer, {{kPlugin, &PassEffect::Create, &NoParams::Create}}));
  }
};

TEST_P(BankBusEffects, TheBusRunsItsOwnEffectAndTheMasterItsOwnOnce) {
  const BusEffectsCase& c = GetParam();
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  ASSERT_TRUE(Eventually([] { return PlayingVoices() == 1; })) << "the sound never played";
  ASSERT_TRUE(Eventually([&] { return RunningEffects(kBusFx, c.busEffectIsShareSet) == 1; }))
      << "the bus runs its own effect " << RunningEffects(kBusFx, c.busEffectIsShareSet) << " times";
  EXPECT_EQ(RunningEffects(kMasterFx, true), c.masterHasEffect ? 1 : 0)
      << "the master's effect runs on the master's mix alone";
  {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    ASSERT_NE(CSndLEngine::GetMasterBus(), nullptr);
    EXPECT_EQ(CSndLEngine::GetMasterBus()->GetSlot(c.busSlot).plugin != nullptr,
              c.masterHasEffect && c.busSlot == 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Buses, BankBusEffects,
    ::testing::Values(BusEffectsCase{"UnderAMasterWithoutEffects", false, false, 0},
                      BusEffectsCase{"ShareSetUnderAMasterWithoutEffects", false, true, 2},
                      BusEffectsCase{"UnderAMasterWithItsOwnEffectInTheSameSlot", true, false, 0},
                      BusEffectsCase{"UnderAMasterWithItsOwnEffectInAnotherSlot", true, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
