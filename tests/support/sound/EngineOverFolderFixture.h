#pragma once
// The whole engine as the game starts it, over banks in a folder: the engine's own
// managers, upper renderer, lower engine and bank readers, the blocking I/O hook over the
// folder, and the capture sink in place of the output.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "support/sound/SoundEngineFixture.h"

namespace quill::test {

class EngineOverFolderFixture : public SoundEngineFixture {
protected:
  void SetUp() override {
    maxPools = 16;
    SoundEngineFixture::SetUp();
  }

  // Starts the engine reading its banks from `folder`.
  void StartOverFolder(const std::string& folder) {
    SndDeviceSettings device;
    SND::StreamMgr::GetDefaultDeviceSettings(device);
    device.poolAttributes = kSndPoolMallocMemory;
    ASSERT_EQ(hook.Init(device), SND_Success);
    ASSERT_EQ(hook.SetBasePath(plat::Utf8ToUtf16(folder + "/").c_str()), SND_Success);
    SndInstallHierarchyManagerFactories();
    SndInstallLowerEngine();
    SndHierarchyItemReaders::Register();
    SndSoundItemReader::Register();
    capture.SetBuffersToRefill(1);
    settings.defaultPoolSize = 8 << 20;
    StartOrFail();
  }

  void TearDown() override {
    SND::SoundEngine::Term();
    SndSoundItemReader::Unregister();
    SndHierarchyItemReaders::Unregister();
    SND::StreamMgr::SetFileLocationResolver(nullptr);
    SoundEngineFixture::TearDown();
  }

  // Read under the engine's lock, which the audio thread holds while it changes it.
  static uint32_t PlayingVoices() {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    return CSndLEngine::Get().GetNumPlayingVoices();
  }

  // The running instances of an effect, counted under the engine's lock; -1 when the
  // effect is not loaded.
  static int RunningEffects(SndUniqueID fxID, bool shareSet) {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    CSndIndexable* const fx =
        g_pIndex->GetTable(shareSet ? SndIndexTable::FxShareSets : SndIndexTable::FxCustoms)
            .GetPtrAndAddRef(fxID);
    if (fx == nullptr) {
      return -1;
    }
    int count = 0;
    CSndLEngine::ForEachEffectOfFx(
        static_cast<CSndFxBase*>(fx),
        [](SND::ISndPluginParam*, CSndRegisteredObj*, void* cookie) { ++*static_cast<int*>(cookie); },
        &count);
    fx->Release();
    return count;
  }

  CSndDefaultIOHookBlocking hook;
  SndCapture capture;
  ScopedCaptureSinkFactory factory{capture};
};

} // namespace quill::test
