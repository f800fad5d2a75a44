// Buses taken away while sounds play through them, heard through the whole engine: one
// bank from the bank writer holds the master and a bus under it with an effect, another a
// sound on that bus; the buses' bank is unloaded while the sound plays, the frames run
// from the test's thread and the output is read from the capture sink.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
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

constexpr SndUniqueID kBusBank = 17;
constexpr SndUniqueID kSoundBank = 18;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kBus = 20;
constexpr SndUniqueID kFx = 300;
constexpr SndUniqueID kMedium = 500;
constexpr SndUniqueID kSound = 70;
constexpr SndUniqueID kAction = 80;
constexpr SndUniqueID kEvent = 90;
constexpr SndGameObjectID kPlayer = 2;
constexpr uint32_t kPlugin = 0x5C;

qt::SndBankWriter BusBank(bool effectOnMaster) {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kBusBank);
  qt::SndFxDesc fx;
  fx.pluginID = (kPlugin << 16) | SndPluginTypeEffect;
  qt::SndBusDesc master;
  qt::SndBusDesc bus;
  bus.parentBusID = kMaster;
  (effectOnMaster ? master : bus).effects = {{0, kFx, 1, 0}};
  writer.Hierarchy({qt::FxShareSetItem(kFx, fx), qt::BusItem(kMaster, master), qt::BusItem(kBus, bus)});
  return writer;
}

qt::SndBankWriter SoundBank() {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kSoundBank);
  const quill::test::BankMedia media = quill::test::WriteBankMedia(
      writer, {{kMedium, ::tools::WritePcmMedia(quill::test::DcSamples(1, 48000, 4800, 4096)), 0}});
  qt::SndSoundDesc sound;
  sound.source = media.Source(0, kSoundBank);
  sound.loopCount = 0; // endless
  sound.node.outputBusID = kBus;
  std::vector<qt::SndBankItemDesc> items = {qt::SoundItem(kSound, sound)};
  quill::test::AddPlayEvent(items, kEvent, kAction, kSound, kSoundBank);
  writer.Hierarchy(items);
  return writer;
}

class BusBankUnloaded : public quill::test::EngineOverFolderFixture,
                        public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_TRUE(SoundBank().WriteFile(dir / (std::to_string(kSoundBank) + ".bnk")));
    ASSERT_NO_FATAL_FAILURE(
        StartWithBank(BusBank(GetParam()), kBusBank, kPlayer,
                      {{kPlugin, &quill::test::PassEffect::Create, &quill::test::NoParams::Create}}));
    ASSERT_EQ(SND::SoundEngine::LoadBank(kSoundBank, kSndInvalidPoolId), SND_Success);
    FramesFromTheTest();
  }

  static std::atomic<int>& Unloaded() {
    static std::atomic<int> unloaded{0};
    return unloaded;
  }

  void UnloadAndWait(SndUniqueID bank) {
    Unloaded() = 0;
    ASSERT_EQ(SND::SoundEngine::UnloadBank(
                  bank, [](SndUniqueID, SNDRESULT, SndMemPoolId, void*) { ++Unloaded(); }, nullptr),
              SND_Success);
    for (int i = 0; i < 10000 && Unloaded() == 0; ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Unloaded(), 1) << "the bank was never unloaded";
  }

  static uint32_t MixingBuses() {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    return CSndLEngine::GetNumMixingBuses();
  }
};

// The buses the playing sound holds stay until it ends, heard as before, and a new play
// of it joins them; once it has ended they go, and the banks loaded again play through a
// bus of their own.
TEST_P(BusBankUnloaded, TheSoundPlaysOnThroughItsBusAndNothingIsLeft) {
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  ASSERT_GT(LastPeak(), 0.01f);
  ASSERT_EQ(MixingBuses(), 1u);
  ASSERT_NO_FATAL_FAILURE(UnloadAndWait(kBusBank));
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 1u);
  EXPECT_GT(LastPeak(), 0.01f);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 2u);
  EXPECT_EQ(MixingBuses(), 1u);
  SND::SoundEngine::StopAll(kPlayer);
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 0u);
  EXPECT_EQ(MixingBuses(), 0u);
  EXPECT_TRUE(AllFinite());
  ASSERT_NO_FATAL_FAILURE(UnloadAndWait(kSoundBank));
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBusBank, kSndInvalidPoolId), SND_Success);
  ASSERT_EQ(SND::SoundEngine::LoadBank(kSoundBank, kSndInvalidPoolId), SND_Success);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  EXPECT_GT(LastPeak(), 0.01f);
  EXPECT_EQ(RunningEffects(kFx, true), 1);
  EXPECT_TRUE(AllFinite());
}

INSTANTIATE_TEST_SUITE_P(Buses, BusBankUnloaded, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "EffectOnMaster" : "EffectOnBus");
});

} // namespace
