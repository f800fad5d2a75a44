#pragma once
// The whole engine as the game starts it, over banks in a folder: the engine's own
// managers, upper renderer, lower engine and bank readers, the blocking I/O hook over the
// folder, and the capture sink in place of the output. A test may write its bank into a
// folder of its own, load it with the effect plug-ins it needs, and run the frames from
// its own thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/system/CodePage.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/hierarchy/transitions/SndHierarchyManagerFactories.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "support/TempDir.h"
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "support/sound/SoundEngineFixture.h"
#include "tools/sound/SndBankWriter.h"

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

  // An effect plug-in the game registers before it loads its bank.
  struct EffectPlugin {
    uint32_t pluginID;
    SND::SndCreatePluginCallback create;
    SND::SndCreateParamCallback createParams;
  };

  // Writes `bank` into `dir` as "<bankID>.bnk", starts the engine over `dir`, registers
  // the effect plug-ins and the game object, and loads the bank.
  void StartWithBank(const tools::SndBankWriter& bank, SndUniqueID bankID, SndGameObjectID gameObj,
                     std::initializer_list<EffectPlugin> effects = {}) {
    ASSERT_TRUE(bank.WriteFile(dir / (std::to_string(bankID) + ".bnk")));
    ASSERT_NO_FATAL_FAILURE(StartOverFolder(dir.Str()));
    for (const EffectPlugin& effect : effects) {
      ASSERT_EQ(SND::SoundEngine::RegisterPlugin(SndPluginTypeEffect, 0, effect.pluginID, effect.create,
                                                 effect.createParams),
                SND_Success);
    }
    ASSERT_EQ(SND::SoundEngine::RegisterGameObj(gameObj), SND_Success);
    ASSERT_EQ(SND::SoundEngine::LoadBank(bankID, kSndInvalidPoolId), SND_Success);
  }

  // From here on the test's thread runs the frames; the bank and I/O threads go on.
  static void FramesFromTheTest() { g_pAudioMgr->Stop(); }

  // One frame of one buffer, as the audio thread runs it.
  void Frame() {
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    g_pAudioMgr->Perform();
  }

  // The loudest sample of the last buffer the sink took.
  float LastPeak() const {
    const auto blocks = capture.Blocks();
    if (blocks.empty() || blocks.back().silence) {
      return 0.0f;
    }
    float most = 0.0f;
    for (const float v : blocks.back().samples) {
      most = std::max(most, std::abs(v));
    }
    return most;
  }

  // The loudest sample of each side of the last buffer; none unless it is stereo.
  struct Sides {
    float left = 0.0f;
    float right = 0.0f;
  };
  Sides LastSides() const {
    Sides sides;
    const auto blocks = capture.Blocks();
    if (blocks.empty() || blocks.back().silence || blocks.back().channelMask != 0x3) {
      return sides;
    }
    const std::vector<float>& samples = blocks.back().samples;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
      sides.left = std::max(sides.left, std::abs(samples[i]));
      sides.right = std::max(sides.right, std::abs(samples[i + 1]));
    }
    return sides;
  }

  // The sides once the sound has settled after a move.
  Sides Settled() {
    for (int i = 0; i < 6; ++i) {
      Frame();
    }
    return LastSides();
  }

  // Whether every sample of every buffer since the records were cleared is a number.
  bool AllFinite() const {
    for (const auto& block : capture.Blocks()) {
      for (const float v : block.samples) {
        if (!std::isfinite(v)) {
          return false;
        }
      }
    }
    return true;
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

  TempDir dir;
  CSndDefaultIOHookBlocking hook;
  SndCapture capture;
  ScopedCaptureSinkFactory factory{capture};
};

} // namespace quill::test
