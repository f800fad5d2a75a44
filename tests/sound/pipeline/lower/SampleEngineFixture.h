#pragma once
// The whole engine as the game starts it, over the sample tree's banks: the engine's own
// managers, upper renderer, lower engine and bank readers, the blocking I/O hook over a
// folder holding the banks and the streamed music, the built-in codecs, and the capture
// sink in place of the output. The banks are written once for the test program.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/CodePage.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/hierarchy/transitions/SndHierarchyManagerFactories.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "support/WrittenOnce.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "support/sound/SoundEngineFixture.h"
#include "tools/sound/SampleBanks.h"

namespace quill::test {

class SampleEngineFixture : public EngineOverFolderFixture {
protected:
  static constexpr SndGameObjectID kGameObject = 5;

  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_NE(BankFolder(), nullptr);
    ASSERT_NO_FATAL_FAILURE(StartOverFolder(BankFolder()->string()));
    for (const SND::SndBuiltinCodec& codec : SND::kSndBuiltinCodecs) {
      ASSERT_EQ(SND::SoundEngine::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory,
                                                codec.pBankFactory),
                SND_Success);
    }
  }

  // "Init.bnk", the game object, every bus at full volume.
  void LoadInitBank() {
    SndUniqueID initID = 0;
    ASSERT_EQ(SND::SoundEngine::LoadBank(tools::kSampleInitBankPath, kSndInvalidPoolId, initID), SND_Success);
    ASSERT_EQ(SND::SoundEngine::RegisterGameObj(kGameObject), SND_Success);
    for (const uint32_t rtpc :
         {tools::kSampleMusicVolume, tools::kSampleEffectsVolume, tools::kSampleVoiceVolume}) {
      ASSERT_EQ(SND::SoundEngine::SetRTPCValue(rtpc, 100.0f), SND_Success);
    }
  }

  // Buffers the sink was handed with something heard in them.
  size_t HeardBuffers() const {
    const auto blocks = capture.Blocks();
    return static_cast<size_t>(std::count_if(blocks.begin(), blocks.end(), [](const SndCapturedBlock& block) {
      return !block.silence &&
             std::any_of(block.samples.begin(), block.samples.end(), [](float v) { return v != 0.0f; });
    }));
  }

  // Frames until something is heard, at most `frames`; a streamed sound waits for the
  // I/O thread between them. Whether it was heard.
  bool FramesUntilHeard(int frames) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      if (HeardBuffers() > 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Frames until no voice plays, at most `frames`; whether none does.
  bool FramesUntilQuiet(int frames) {
    for (int i = 0; i < frames && PlayingVoices() != 0; ++i) {
      Frame();
    }
    return PlayingVoices() == 0;
  }

  // The first event of that kind in the main bank, after `skip` others.
  static SndUniqueID EventOf(tools::SampleSoundKind kind, size_t skip = 0) {
    for (const tools::SampleEvent& event : tools::SampleBankEvents()) {
      if (event.kind == kind && skip-- == 0) {
        return event.eventID;
      }
    }
    return 0;
  }

private:
  // Written at the first use; null with a failure when they cannot be.
  static const std::filesystem::path* BankFolder() {
    std::string error;
    const std::filesystem::path* const folder = WrittenOnceFolder(tools::WriteSampleBanks, error);
    if (folder == nullptr) {
      ADD_FAILURE() << error;
    }
    return folder;
  }
};

} // namespace quill::test
