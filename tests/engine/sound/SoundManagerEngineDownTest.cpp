// The game's sound manager over the real engine and the sample tree's banks, the engine
// made to fail its start at one of its steps: the start says once that the sound engine
// did not start and why, blames no bank for it, and the game goes on and shuts down;
// a start after that, in the same process, finds the engine and both banks as ever.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/base/FileNotice.h"
#include "engine/sound/CSoundEngineApi.h"
#include "engine/sound/CSoundManager.h"
#include "sound/core/api/SndStartupSeams.h"
#include "sound/core/memory/MemoryMgr.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/engine/ScopedGameServices.h"
#include "tools/sound/SampleBanks.h"

namespace {

struct EngineDownCase {
  const char* name;
  SndStartupStep step; // the step that finds no memory
  const char* said;
};

void PrintTo(const EngineDownCase& c, std::ostream* os) {
  *os << c.name;
}

SndStartupStep s_failingStep = SndStartupStep::DefaultPool;

// The step's memory is gone: every pool slot for the default pool, the default pool's
// every byte for the managers.
void TakeTheMemoryAt(SndStartupStep step) {
  if (step != s_failingStep) {
    return;
  }
  if (step == SndStartupStep::DefaultPool) {
    while (SND::MemoryMgr::CreatePool(nullptr, 4096, 64, kSndPoolMallocMemory, 0) != kSndInvalidPoolId) {
    }
    return;
  }
  for (uint32_t size = 64 * 1024; size >= 16; size /= 2) {
    while (SND::MemoryMgr::Malloc(g_DefaultPoolId, size) != nullptr) {
    }
  }
}

class SoundManagerEngineDown : public ::testing::TestWithParam<EngineDownCase> {
protected:
  void SetUp() override {
    ClearNotedUnusableFiles();
    std::string error;
    ASSERT_TRUE(quill::tools::WriteSampleBanks(bin.Path(), error)) << error;
  }
  void TearDown() override {
    g_pSndStartupStepHook = nullptr;
    ClearNotedUnusableFiles();
  }

  quill::test::TempDir bin;
};

TEST_P(SoundManagerEngineDown, TheStartSaysTheEngineDidNotStartAndTheNextStartWorks) {
  const EngineDownCase& c = GetParam();
  const quill::test::ScopedWorkingDir working(bin.Path());
  const quill::test::ScopedEnv audio("QUILL_AUDIO", "null");
  CSoundEngineApi api;
  const quill::test::ScopedGameServices services{quill::test::WithSoundEngine(&api)};
  CSoundManager manager;

  s_failingStep = c.step;
  g_pSndStartupStepHook = &TakeTheMemoryAt;
  ::testing::internal::CaptureStderr();
  manager.Start();
  const std::string said = ::testing::internal::GetCapturedStderr();
  g_pSndStartupStepHook = nullptr;
  EXPECT_FALSE(api.IsInitialized());
  EXPECT_EQ(said, std::string("quillmere: the sound engine cannot start (") + c.said +
                      "); the game goes on without sound\n");
  EXPECT_EQ(NotedUnusableFiles(), std::vector<std::string>{}) << "no bank is to blame";
  manager.PlayEvent(0);
  manager.Shutdown();

  ::testing::internal::CaptureStderr();
  manager.Start();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(api.IsInitialized());
  EXPECT_TRUE(api.IsEventLoaded(quill::tools::SampleBankEvents().front().eventID));
  manager.Shutdown();
  EXPECT_FALSE(api.IsInitialized());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SoundManagerEngineDown,
    ::testing::Values(EngineDownCase{"DefaultPool", SndStartupStep::DefaultPool, "SND_InsufficientMemory"},
                      EngineDownCase{"BankManager", SndStartupStep::BankMgr, "SND_InsufficientMemory"},
                      EngineDownCase{"AudioManager", SndStartupStep::AudioMgr, "SND_InsufficientMemory"}),
    [](const ::testing::TestParamInfo<EngineDownCase>& info) { return std::string(info.param.name); });

} // namespace
