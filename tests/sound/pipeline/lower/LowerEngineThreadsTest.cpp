// The whole engine on its own threads, as the game runs it: the audio thread rendering
// through the real upper renderer and lower engine into the capture sink, the bank
// thread loading and unloading the sample banks, the I/O thread streaming the music
// file, while the test's thread, standing for the game's, posts events and sets game
// parameters. Every wait is bounded; the threads' sharing is checked by the sanitizer
// builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/CodePage.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/hierarchy/transitions/SndHierarchyManagerFactories.h"
#include "sound/pipeline/lower/CSndLowerEngine.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "support/TempDir.h"
#include "support/sound/BankEngineFixture.h"
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "support/sound/SoundEngineFixture.h"
#include "tools/sound/SampleBanks.h"

namespace {

namespace qt = quill::tools;
using quill::test::BankCallbacks;
using quill::test::Eventually;

constexpr SndGameObjectID kGameObject = 5;

class LowerEngineThreads : public quill::test::SoundEngineFixture {
protected:
  void SetUp() override {
    BankCallbacks::Clear();
    maxPools = 16;
    SoundEngineFixture::SetUp();
    std::string error;
    ASSERT_TRUE(qt::WriteSampleBanks(dir.Path(), error)) << error;
    SndDeviceSettings device;
    SND::StreamMgr::GetDefaultDeviceSettings(device);
    device.poolAttributes = kSndPoolMallocMemory;
    ASSERT_EQ(hook.Init(device), SND_Success);
    ASSERT_EQ(hook.SetBasePath(plat::Utf8ToUtf16(dir.Str() + "/").c_str()), SND_Success);
    // The engine's own managers, renderers and readers, as the game's start-up installs them.
    SndInstallHierarchyManagerFactories();
    SndInstallLowerEngine();
    SndHierarchyItemReaders::Register();
    SndSoundItemReader::Register();
    capture.SetBuffersToRefill(1);
    settings.defaultPoolSize = 8 << 20;
    StartOrFail();
    for (const SND::SndBuiltinCodec& codec : SND::kSndBuiltinCodecs) {
      ASSERT_EQ(SND::SoundEngine::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory,
                                                codec.pBankFactory),
                SND_Success);
    }
  }

  void TearDown() override {
    SND::SoundEngine::Term();
    SndSoundItemReader::Unregister();
    SndHierarchyItemReaders::Unregister();
    SND::StreamMgr::SetFileLocationResolver(nullptr);
    SoundEngineFixture::TearDown();
  }

  // Buffers the sink was handed with something heard in them.
  size_t HeardBuffers() const {
    const auto blocks = capture.Blocks();
    return static_cast<size_t>(std::count_if(blocks.begin(), blocks.end(), [](const auto& block) {
      return !block.silence &&
             std::any_of(block.samples.begin(), block.samples.end(), [](float v) { return v != 0.0f; });
    }));
  }

  // Read under the engine's lock, as the audio thread changes it.
  static uint32_t PlayingVoices() {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    return CSndLowerEngine::Get().GetNumPlayingVoices();
  }

  // The first event of that kind in the main bank.
  static SndUniqueID FirstEvent(qt::SampleSoundKind kind, size_t skip = 0) {
    for (const qt::SampleEvent& event : qt::SampleBankEvents()) {
      if (event.kind == kind && skip-- == 0) {
        return event.eventID;
      }
    }
    return 0;
  }

  quill::test::TempDir dir;
  CSndDefaultIOHookBlocking hook;
  quill::test::SndCapture capture;
  quill::test::ScopedCaptureSinkFactory factory{capture};
};

TEST_F(LowerEngineThreads, BanksLoadPostedEventsAreHeardStreamedMusicPlaysAndTheBankUnloadsWhilePlaying) {
  EXPECT_EQ(quill::test::CountThreads() - m_threadsBefore, 3) << "the audio, bank and I/O threads";
  SndUniqueID initID = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleInitBankPath, kSndInvalidPoolId, initID), SND_Success);
  ASSERT_EQ(SND::SoundEngine::RegisterGameObj(kGameObject), SND_Success);
  for (const uint32_t rtpc : {qt::kSampleMusicVolume, qt::kSampleEffectsVolume, qt::kSampleVoiceVolume}) {
    ASSERT_EQ(SND::SoundEngine::SetRTPCValue(rtpc, 100.0f), SND_Success);
  }
  const SndUniqueID streamedMusic = FirstEvent(qt::SampleSoundKind::Music);
  const SndUniqueID bankMusic = FirstEvent(qt::SampleSoundKind::Music, 1);
  const SndUniqueID effect = FirstEvent(qt::SampleSoundKind::Effect);
  const SndUniqueID voice = FirstEvent(qt::SampleSoundKind::Voice);
  ASSERT_NE(streamedMusic, 0u);
  ASSERT_NE(bankMusic, 0u);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    BankCallbacks::Clear();
    ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, &BankCallbacks::Record, nullptr,
                                         kSndInvalidPoolId, initID),
              SND_Success);
    ASSERT_EQ(BankCallbacks::WaitFor(1).size(), 1u) << "the bank thread loaded the bank";
    ASSERT_EQ(BankCallbacks::Calls()[0].result, SND_Success);

    capture.ClearRecords();
    std::vector<SndPlayingID> music;
    music.push_back(SND::SoundEngine::PostEvent(streamedMusic, kGameObject));
    music.push_back(SND::SoundEngine::PostEvent(bankMusic, kGameObject));
    EXPECT_NE(SND::SoundEngine::PostEvent(effect, kGameObject), 0u);
    EXPECT_NE(SND::SoundEngine::PostEvent(voice, kGameObject), 0u);
    for (const SndPlayingID id : music) {
      EXPECT_NE(id, 0u);
    }
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    EXPECT_TRUE(Eventually([&] { return HeardBuffers() >= 20; })) << "heard " << HeardBuffers();

    // The loops stop; the short sounds may still play as their bank goes.
    for (const SndPlayingID id : music) {
      SND::SoundEngine::StopPlayingID(id);
    }
    EXPECT_NE(SND::SoundEngine::PostEvent(effect, kGameObject), 0u);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    BankCallbacks::Clear();
    ASSERT_EQ(SND::SoundEngine::UnloadBank(qt::kSampleMainBankPath, &BankCallbacks::Record, nullptr),
              SND_Success);
    ASSERT_EQ(BankCallbacks::WaitFor(1).size(), 1u) << "the bank thread unloaded the bank";
    EXPECT_EQ(BankCallbacks::Calls()[0].result, SND_Success);
    EXPECT_TRUE(Eventually([] { return PlayingVoices() == 0; })) << "no voice outlives its bank";
    // Once nothing plays, the output is silence again.
    capture.ClearRecords();
    EXPECT_TRUE(Eventually([&] { return capture.Silences().size() >= 3; }));
  }
  EXPECT_EQ(SND::SoundEngine::UnregisterGameObj(kGameObject), SND_Success);
  ASSERT_EQ(SND::SoundEngine::UnloadBank(qt::kSampleInitBankPath), SND_Success);
}

} // namespace
