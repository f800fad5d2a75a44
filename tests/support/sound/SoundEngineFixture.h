#pragma once
// The sound engine as the game starts it: the memory manager and the stream manager
// first, then SND::SoundEngine::Init with small settings; everything goes again after
// the test, and what a test changed of the engine's globals is put back.

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/api/SndStartupSeams.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/sources/vorbis/ProcessorFeatures.h"
#include "support/sound/EngineNeighbourFakes.h"
#include "support/sound/VolumeThresholdReset.h"

namespace quill::test {

// The threads of the sound engine ("SND::..." by name) that run in this process. The
// sanitizers' own threads come and go as they please, so only these are counted.
inline int CountThreads() {
  int count = 0;
  if (DIR* const dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') {
        continue;
      }
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind("SND::", 0) == 0) {
        ++count;
      }
    }
    closedir(dir);
  }
  return count;
}

// The count once it has come to `expected`, or after two seconds whatever it is then: a
// thread joined a moment ago can still be listed while the kernel reaps it, and a thread
// just started names itself after it runs. A thread really left behind stays counted.
inline int SettledThreadCount(int expected) {
  for (int waited = 0; waited < 2000 && CountThreads() != expected; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return CountThreads();
}

// Whether any manager of the engine is still there.
inline bool AnyManager() {
  return g_pIndex != nullptr || g_pRTPCMgr != nullptr || g_pEnvironmentMgr != nullptr ||
         g_pBankMgr != nullptr || g_pPlayingMgr != nullptr || g_pPositionRepository != nullptr ||
         g_pRegistryMgr != nullptr || g_pTransitionManager != nullptr || g_pPathManager != nullptr ||
         g_pStateMgr != nullptr || g_pUpperRenderer != nullptr || g_pPipeline != nullptr ||
         g_pAudioMgr != nullptr;
}

class SoundEngineFixture : public ::testing::Test {
protected:
  static constexpr uint32_t kPoolSize = 2 * 1024 * 1024;

  void SetUp() override {
    // The engine of the test before has ended, but its threads, joined a moment ago,
    // can still be listed while the kernel reaps them.
    m_threadsBefore = SettledThreadCount(0);
    SndMemSettings memory;
    memory.maxNumPools = maxPools;
    ASSERT_EQ(SND::MemoryMgr::Init(&memory), SND_Success);
    SndStreamMgrSettings stream;
    stream.memorySize = 64 * 1024;
    ASSERT_NE(SND::StreamMgr::Create(stream), nullptr);
    m_poolsBefore = SND::MemoryMgr::GetNumPools();
    SND::SoundEngine::GetDefaultInitSettings(settings);
    settings.defaultPoolSize = kPoolSize;
    SND::SoundEngine::GetDefaultPlatformInitSettings(platform);
  }

  void TearDown() override {
    SND::SoundEngine::Term();
    NeighbourFakes::Reset();
    g_pSndProcessorFeatures = &g_ProcessorFeatures;
    g_pSndStartupStepHook = nullptr;
    if (SND::ISndStreamMgr::m_pStreamMgr != nullptr) {
      SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    }
    SND::MemoryMgr::Term();
    // Other tests of this program expect the engine's defaults.
    g_SndOutputTiming = SndOutputTiming::FromRate(48000);
    CSndTransition::SetBufferMilliseconds(g_SndOutputTiming.bufferMs);
    static_cast<void>(RestoreVolumeThreshold());
  }

  SNDRESULT Start() { return SND::SoundEngine::Init(&settings, &platform); }
  void StartOrFail() { ASSERT_EQ(Start(), SND_Success); }

  // Nothing of the engine is left: no manager, no thread of its own, no default pool.
  void ExpectNothingLeft() {
    EXPECT_FALSE(SND::SoundEngine::IsInitialized());
    EXPECT_FALSE(AnyManager());
    EXPECT_EQ(g_DefaultPoolId, kSndInvalidPoolId);
    EXPECT_EQ(SND::MemoryMgr::GetNumPools(), m_poolsBefore);
    EXPECT_EQ(NeighbourFakes::live.load(), 0);
    EXPECT_EQ(SettledThreadCount(m_threadsBefore), m_threadsBefore);
  }

  // Set before SetUp runs to have room for more pools.
  uint32_t maxPools = 8;
  SndInitSettings settings;
  SndPlatformInitSettings platform;
  int m_threadsBefore = 0;
  int32_t m_poolsBefore = 0;
};

// Takes every byte the default pool still has, so that the next allocation fails.
inline std::vector<void*> ExhaustDefaultPool() {
  std::vector<void*> blocks;
  for (uint32_t size = 64 * 1024; size >= 16; size /= 2) {
    while (void* const block = SND::MemoryMgr::Malloc(g_DefaultPoolId, size)) {
      blocks.push_back(block);
    }
  }
  return blocks;
}

} // namespace quill::test
