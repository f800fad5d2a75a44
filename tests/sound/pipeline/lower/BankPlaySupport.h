#pragma once
// Sounds of banks heard end to end: banks from the bank writer loaded from memory by the
// running bank manager (its thread runs), the hierarchy's item readers, the upper
// renderer over the lower engine, the audio manager's frame run from the test thread (no
// audio thread) and the output caught by the capture sink. Files stream through a hook
// whose transfers wait until the test completes them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "../../hierarchy/HierarchyFrameSupport.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "support/sound/FakeDeferredHook.h"
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "support/sound/VolumeThresholdReset.h"
#include "tools/media/WaveMediaWriter.h"

namespace quill::test {

inline constexpr uint32_t kBankPlayBufferFrames = 1024;

class BankPlayMasterBus final : public CSndBus {
public:
  explicit BankPlayMasterBus(SndUniqueID id) : CSndBus(id) {}
};

// Whether `condition` came true within about ten seconds.
inline bool BankPlayEventually(const std::function<bool()>& condition) {
  for (int spins = 0; spins < 10000; ++spins) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

// A bank's end as its callback tells it, from the bank or the audio side.
struct BankDone {
  std::atomic<int> calls{0};
  std::atomic<SNDRESULT> result{SND_Fail};

  static void Record(SndUniqueID, SNDRESULT result, SndMemPoolId, void* cookie) {
    auto* const done = static_cast<BankDone*>(cookie);
    done->result.store(result);
    done->calls.fetch_add(1);
  }
};

// Stereo DC media of `value`, as a file.
inline std::vector<uint8_t> DcFile(uint32_t frames, int16_t value) {
  ::tools::SampleMedia media;
  media.channels = 2;
  media.rate = 48000;
  media.samples.assign(2 * static_cast<size_t>(frames), value);
  return ::tools::WritePcmMedia(media);
}

class BankPlayTest : public HierarchyFrameTest {
protected:
  void SetUp() override {
    HierarchyFrameTest::SetUp();
    SndStreamMgrSettings stream;
    stream.memorySize = 64 * 1024;
    ASSERT_NE(SND::StreamMgr::Create(stream), nullptr);
    savedLEnginePool_ = g_LEngineDefaultPoolId;
    g_LEngineDefaultPoolId = kSndInvalidPoolId;
    capture.SetBuffersToRefill(1);
    if (ownMasterBus) {
      master = SndNew<BankPlayMasterBus>(g_DefaultPoolId, 1);
      g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*master);
      CSndBus::SetMasterBus(master);
    }
    SndHierarchyItemReaders::Register();
    SndSoundItemReader::Register();
    ASSERT_EQ(playing.Init(), SND_Success);
    g_pPlayingMgr = &playing;
    ASSERT_EQ(engine->bankMgr.Init(kSndInvalidPoolId, SndThreadProperties{}), SND_Success);
    upper.emplace(CSndLEngine::Get());
    ASSERT_EQ(upper->Init(settings, platformSettings), SND_Success);
    g_pUpperRenderer = &*upper;
    g_pPipeline = &*upper;
    poolsBefore_ = SND::MemoryMgr::GetNumPools();
  }

  void TearDown() override {
    if (upper) {
      upper->TermLowerEngine();
      upper->Term();
      upper.reset();
    }
    g_pUpperRenderer = &renderer;
    g_pPipeline = &pipeline;
    // Whatever still waits for the hook ends, and whatever the I/O thread still starts,
    // so that the device can go.
    hook.CompleteEveryTransferFromNowOn();
    engine->bankMgr.Term();
    SndSoundItemReader::Unregister();
    SndHierarchyItemReaders::Unregister();
    g_pPlayingMgr = nullptr;
    playing.Term();
    CSndBus::SetMasterBus(nullptr);
    if (master != nullptr) {
      master->Release();
    }
    g_LEngineDefaultPoolId = savedLEnginePool_;
    SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    static_cast<void>(RestoreVolumeThreshold()); // a bank's global settings move it
    HierarchyFrameTest::TearDown();
  }

  // Loaded from memory that stays until the test ends.
  void LoadImage(std::vector<uint8_t> bytes, SndUniqueID expectedID) {
    images_.push_back(std::move(bytes));
    const std::vector<uint8_t>& image = images_.back();
    SndUniqueID bankID = 0;
    ASSERT_EQ(SND::SoundEngine::LoadBank(image.data(), static_cast<uint32_t>(image.size()), bankID),
              SND_Success);
    ASSERT_EQ(bankID, expectedID);
  }

  // Files are read through the slow hook: a transfer waits until the test completes it.
  void UseSlowFiles() { ASSERT_TRUE(hook.ServeEveryFile()); }

  void Play(SndUniqueID soundID, SndPlayingID playingID) {
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(soundID);
    auto* const sound = dynamic_cast<CSndSound*>(found);
    ASSERT_NE(sound, nullptr);
    SndPlaybackParams params;
    params.playingID = playingID;
    params.firstPlay = true;
    EXPECT_EQ(upper->Play(*sound, &sound->GetSource(), params), SND_Success);
    found->Release();
  }

  // One wake of the audio thread rendering one buffer.
  void Wake() {
    capture.SetBuffersToRefill(1);
    ASSERT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
    audio.Perform();
  }

  // The unload is asked of the bank thread, which hands its end to the audio side and
  // does not wait for it: back once the audio side's message is queued.
  void UnloadWithoutAFrame(SndUniqueID bankID, BankDone& done) {
    const uint32_t framesBefore = audio.GetQueue().GetEndOfFramesWritten();
    ASSERT_EQ(SND::SoundEngine::UnloadBank(bankID, &BankDone::Record, &done), SND_Success);
    ASSERT_TRUE(BankPlayEventually([&] { return audio.GetQueue().GetEndOfFramesWritten() != framesBefore; }))
        << "the bank thread never handed the unload on";
  }

  bool Listed(SndUniqueID bankID) {
    SndBankSlotInfo info;
    return engine->bankMgr.GetBankInfo(bankID, info);
  }

  // Each of the banks still listed, unloaded in the order given, one audio frame each.
  void UnloadListed(std::initializer_list<SndUniqueID> banks) {
    for (const SndUniqueID bank : banks) {
      if (Listed(bank)) {
        BankDone done;
        UnloadWithoutAFrame(bank, done);
        Wake();
      }
    }
  }

  // Set before SetUp: without it the banks bring the master bus.
  bool ownMasterBus = true;
  FakeDeferredHook hook;
  CSndPlayingMgr playing;
  SndCapture capture;
  ScopedCaptureSinkFactory factory{capture};
  SndInitSettings settings;
  SndPlatformInitSettings platformSettings;
  std::optional<CSndUpperRenderer> upper;
  BankPlayMasterBus* master = nullptr;
  int32_t poolsBefore_ = 0;

private:
  std::vector<std::vector<uint8_t>> images_;
  SndMemPoolId savedLEnginePool_ = kSndInvalidPoolId;
};

} // namespace quill::test
