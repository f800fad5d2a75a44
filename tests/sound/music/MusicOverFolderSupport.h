#pragma once
// The whole engine over a folder with the music engine running, for tests that write
// their music banks into the folder, load them through the running bank manager and
// play them.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "support/sound/EngineOverFolderFixture.h"

namespace quill::test {

class MusicOverFolderFixture : public EngineOverFolderFixture {
protected:
  // Starts the engine over the folder the test wrote its banks into, then the music
  // engine, before any bank so that the bank's music items are read; registers
  // `emitter` and loads `bank`.
  void StartMusicWithBank(SndUniqueID bank, SndGameObjectID emitter) {
    ASSERT_NO_FATAL_FAILURE(StartOverFolder(dir.Str()));
    ASSERT_EQ(SND::MusicEngine::Init(nullptr), SND_Success);
    ASSERT_EQ(SND::SoundEngine::RegisterGameObj(emitter), SND_Success);
    ASSERT_EQ(SND::SoundEngine::LoadBank(bank, kSndInvalidPoolId), SND_Success);
  }

  void TearDown() override {
    SND::MusicEngine::Term();
    EngineOverFolderFixture::TearDown();
  }

  static uint32_t TopLevelContexts() {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    const CSndMusicRenderer* const renderer = CSndMusicRenderer::Get();
    return renderer != nullptr ? renderer->GetNumTopLevelContexts() : 0;
  }
};

} // namespace quill::test
