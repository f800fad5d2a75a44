// Effects that read bank media, in the running engine with its own threads: the lower
// engine, the hierarchy's readers and the bank manager over writer-made banks. A bank
// holding a share set and its medium is unloaded while a voice, a bus, the master and an
// environment run that share set: each lets the medium go, the unload completes, and
// nothing reads the medium after. Loaded again, the master's effect comes back at its
// next mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/system/CodePage.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "sound/hierarchy/CSndFxShareSet.h"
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
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;
using quill::test::BankCallbacks;
using quill::test::Eventually;

constexpr SndUniqueID kInitBank = 10;
constexpr SndUniqueID kFxBank = 11;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kBus = 20;
constexpr SndUniqueID kHostBus = 21; // hosts the environmental sends
constexpr SndUniqueID kFx = 300;
constexpr SndUniqueID kSoundMedium = 500;
constexpr SndUniqueID kFxMedium = 501;
constexpr SndUniqueID kSound = 70;
constexpr SndUniqueID kSendingSound = 71;
constexpr SndUniqueID kAction = 80;
constexpr SndUniqueID kEvent = 90;
// The share set is the environment the player's sounds send to.
constexpr int kInstances = 5; // the two voices', the bus's, the master's, the environment's
constexpr SndGameObjectID kPlayer = 2;
constexpr uint32_t kPlugin = 0x5B;
constexpr SndPluginID kKey = (kPlugin << 16) | SndPluginTypeEffect;
constexpr uint32_t kFxMediumSize = 400;

uint8_t FxByte(uint32_t i) {
  return static_cast<uint8_t>(i * 7 + 3);
}

std::vector<uint8_t> FxMedium() {
  std::vector<uint8_t> bytes(kFxMediumSize);
  for (uint32_t i = 0; i < kFxMediumSize; ++i) {
    bytes[i] = FxByte(i);
  }
  return bytes;
}

// An in-place effect that takes its medium when it starts and reads every byte of it
// each buffer, so that a medium freed under it is a read after free.
class MediumEffect final : public SND::ISndInPlaceEffectPlugin {
public:
  static SND::ISndPlugin* Create(SND::ISndPluginMemAlloc* allocator) {
    void* const memory = allocator->Malloc(sizeof(MediumEffect));
    return memory != nullptr ? new (memory) MediumEffect() : nullptr;
  }
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override {
    if (m_pMedium != nullptr) {
      --s_holding;
    }
    this->~MediumEffect();
    allocator->Free(this);
    return SND_Success;
  }
  SNDRESULT Reset() override { return SND_Success; }
  SNDRESULT GetPluginInfo(SndPluginInfo& info) override {
    info.bIsInPlace = 1;
    return SND_Success;
  }
  SNDRESULT Init(SND::ISndPluginMemAlloc*, SND::ISndEffectContext* context, SND::ISndPluginParam*,
                 const SndAudioFormat&) override {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    context->GetMedia(0, data, size);
    if (data == nullptr || size != kFxMediumSize) {
      return SND_Success; // runs without
    }
    m_pMedium = data;
    ++s_holding;
    ++s_started;
    for (uint32_t i = 0; i < size; ++i) {
      if (data[i] != FxByte(i)) {
        ++s_wrongMedium;
        break;
      }
    }
    return SND_Success;
  }
  void Execute(SndAudioBuffer* /*buffer*/) override {
    if (m_pMedium == nullptr) {
      return;
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kFxMediumSize; ++i) {
      sum += m_pMedium[i];
    }
    s_checksum.store(sum);
    ++s_executed;
  }
  SNDRESULT TimeSkip(uint32_t) override { return SND_Success; }

  static inline std::atomic<int> s_holding{0};
  static inline std::atomic<int> s_started{0};
  static inline std::atomic<int> s_executed{0};
  static inline std::atomic<int> s_wrongMedium{0};
  static inline std::atomic<uint32_t> s_checksum{0};

private:
  const uint8_t* m_pMedium = nullptr;
};

using quill::test::NoParams;

qt::SndNodeEffectDesc ShareSetSlot(uint8_t slot) {
  return {slot, kFx, 1, 0};
}

// The master and a bus under it, both running the share set of the other bank, and a
// bus that hosts the environmental sends.
qt::SndBankWriter InitBank() {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kInitBank);
  qt::SndBusDesc master;
  master.effects = {ShareSetSlot(0)};
  qt::SndBusDesc bus;
  bus.parentBusID = kMaster;
  bus.effects = {ShareSetSlot(1)};
  qt::SndBusDesc host;
  host.parentBusID = kMaster;
  host.submix = 1;
  writer.Hierarchy({qt::BusItem(kMaster, master), qt::BusItem(kBus, bus), qt::BusItem(kHostBus, host)});
  return writer;
}

// The share set with its medium, and two sounds running it: one on the bus running it
// too, one on the bus that hosts the sends. An event plays both.
qt::SndBankWriter FxBank() {
  // Three seconds: it plays through the unload.
  const ::tools::SampleMedia dc = quill::test::DcSamples(1, 48000, 3 * 48000, 4096);
  qt::SndBankWriter writer = quill::test::BankWithHeader(kFxBank);
  const quill::test::BankMedia media = quill::test::WriteBankMedia(
      writer, {{kSoundMedium, ::tools::WritePcmMedia(dc), 0}, {kFxMedium, FxMedium(), 0}});

  qt::SndFxDesc fx;
  fx.pluginID = kKey;
  fx.media = {{0, kFxMedium}};
  qt::SndSoundDesc sound;
  sound.source = media.Source(0, kFxBank);
  sound.node.outputBusID = kBus;
  sound.node.effects = {ShareSetSlot(0)};
  qt::SndSoundDesc sending = sound;
  sending.node.outputBusID = kHostBus;
  std::vector<qt::SndBankItemDesc> items = {qt::FxShareSetItem(kFx, fx), qt::SoundItem(kSound, sound),
                                            qt::SoundItem(kSendingSound, sending)};
  for (const SndUniqueID target : {kSound, kSendingSound}) {
    qt::SndActionDesc play;
    play.targetID = target;
    play.params = qt::PlayActionParams({}, kFxBank);
    items.push_back(qt::ActionRecordItem(kAction + target - kSound, kSndActionPlay, play));
  }
  items.push_back(qt::EventItem(kEvent, {kAction, kAction + 1}));
  writer.Hierarchy(items);
  return writer;
}

class BankEffectMediaTest : public quill::test::EngineOverFolderFixture {
protected:
  void SetUp() override {
    BankCallbacks::Clear();
    EngineOverFolderFixture::SetUp();
    MediumEffect::s_holding = 0;
    MediumEffect::s_started = 0;
    MediumEffect::s_executed = 0;
    MediumEffect::s_wrongMedium = 0;
    ASSERT_TRUE(InitBank().WriteFile(dir / (std::to_string(kInitBank) + ".bnk")));
    ASSERT_TRUE(FxBank().WriteFile(dir / (std::to_string(kFxBank) + ".bnk")));
    ASSERT_NO_FATAL_FAILURE(StartOverFolder(dir.Str()));
    ASSERT_EQ(SND::SoundEngine::RegisterPlugin(SndPluginTypeEffect, 0, kPlugin, &MediumEffect::Create,
                                               &NoParams::Create),
              SND_Success);
    ASSERT_EQ(SND::SoundEngine::RegisterGameObj(kPlayer), SND_Success);
    const SndEnvironmentValue send{kFx, 1.0f};
    ASSERT_EQ(SND::SoundEngine::SetGameObjectEnvironmentsValues(kPlayer, &send, 1), SND_Success);
    ASSERT_EQ(SND::SoundEngine::LoadBank(kInitBank, kSndInvalidPoolId), SND_Success);
  }

  // The running instances of the share set; none when it is not loaded.
  static int RunningInstances() { return std::max(0, RunningEffects(kFx, true)); }

  static bool FxMediumLoaded() {
    SndMediaEntryInfo info;
    return g_pBankMgr->GetMediaEntryInfo(kFxMedium, info);
  }

  // Plays the event and waits for every instance to have read its medium.
  void PlayAndHear() {
    const int executedBefore = MediumEffect::s_executed.load();
    ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    ASSERT_TRUE(Eventually([] { return MediumEffect::s_holding.load() == kInstances; }))
        << MediumEffect::s_holding.load() << " effects hold the medium";
    ASSERT_TRUE(Eventually(
        [executedBefore] { return MediumEffect::s_executed.load() >= executedBefore + 2 * kInstances; }));
    EXPECT_EQ(RunningInstances(), kInstances);
  }
};

TEST_F(BankEffectMediaTest, UnloadingTheBankReleasesEveryEffectReadingItsMediumAndTheMastersComesBack) {
  ASSERT_EQ(SND::SoundEngine::LoadBank(kFxBank, kSndInvalidPoolId), SND_Success);
  PlayAndHear();
  EXPECT_EQ(MediumEffect::s_wrongMedium.load(), 0);
  EXPECT_EQ(MediumEffect::s_checksum.load(), [] {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kFxMediumSize; ++i) {
      sum += FxByte(i);
    }
    return sum;
  }());

  // The unload completes while the sound would still play: nothing holds the bank.
  ASSERT_EQ(SND::SoundEngine::UnloadBank(kFxBank, &BankCallbacks::Record, this), SND_Success);
  const std::vector<BankCallbacks::Call> calls = BankCallbacks::WaitFor(1);
  ASSERT_EQ(calls.size(), 1u) << "the unload never completed";
  EXPECT_EQ(calls[0].result, SND_Success);
  EXPECT_EQ(MediumEffect::s_holding.load(), 0) << "an effect kept the medium of the unloaded bank";
  EXPECT_FALSE(FxMediumLoaded());
  {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    ASSERT_NE(CSndLEngine::GetMasterBus(), nullptr);
    EXPECT_EQ(CSndLEngine::GetMasterBus()->GetSlot(0).plugin, nullptr);
    EXPECT_EQ(CSndLEngine::GetMasterBus()->GetState(), SndBusMixState::EffectsNotLoaded)
        << "the master loads its effects again at its next mix";
  }
  const int executed = MediumEffect::s_executed.load();
  ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  ASSERT_TRUE(Eventually([] {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    return CSndLEngine::Get().GetNumPlayingVoices() == 0;
  }));
  EXPECT_EQ(MediumEffect::s_executed.load(), executed) << "an effect ran after its bank went";

  // Back again: each effect, the master's included, reads the new copy of the medium.
  const int started = MediumEffect::s_started.load();
  ASSERT_EQ(SND::SoundEngine::LoadBank(kFxBank, kSndInvalidPoolId), SND_Success);
  PlayAndHear();
  EXPECT_EQ(MediumEffect::s_started.load(), started + kInstances);
  EXPECT_EQ(MediumEffect::s_wrongMedium.load(), 0);
}

} // namespace
