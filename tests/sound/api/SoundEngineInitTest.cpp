// Start-up and shut-down of the sound engine: each step made to fail in turn, a second
// start, a shut-down of nothing, the defaults, and what the output rate sets.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "support/sound/SoundEngineFixture.h"

namespace quill::test {
namespace {

using StartupTest = SoundEngineFixture;

// What a test does to the machine before Init, or at one of Init's steps.
enum class Fault {
  NoSse,
  // Set up by removing the stream manager as well as the memory manager.
  NoMemoryMgr,
  NoStreamMgr,
  ExhaustAt,     // the step finds the default pool empty (the pool table for the pool itself)
  FailMake,      // the neighbour's factory makes nothing
  FailInit,      // the neighbour's Init answers 31
  BadBankThread, // a bank-thread priority the system does not know
  BadAudioThread,
};

// The step is read only for ExhaustAt, FailMake and FailInit. The other faults are not tied to a
// step, and their rows carry one merely to fill the field.
struct StepCase {
  const char* name;
  Fault fault;
  SndStartupStep step;
  SNDRESULT expected;
};

// Cases print as their names.
void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

// The step at which the hook takes the memory away.
SndStartupStep s_exhaustStep = SndStartupStep::DefaultPool;

// Installed as the start-up hook and called with the step Init has reached. It does nothing until
// that step is the chosen one, so the steps before it succeed and leave something to undo.
void ExhaustAtStep(SndStartupStep step) {
  if (step != s_exhaustStep) {
    return;
  }
  if (step == SndStartupStep::DefaultPool) {
    // No pool can be made: every slot of the table is taken.
    while (SND::MemoryMgr::CreatePool(nullptr, 4096, 64, kSndPoolMallocMemory, 0) != kSndInvalidPoolId) {
    }
    // At this step the default pool does not exist yet, so there is nothing in it to exhaust. The
    // full pool table is the whole fault.
    return;
  }
  // The pool goes with the failed start; so do the blocks taken here.
  static_cast<void>(ExhaustDefaultPool());
}

class StartupStepTest : public SoundEngineFixture, public ::testing::WithParamInterface<StepCase> {};

// Runs one row of the table: arrange the fault, call Init, compare its result, then check that the
// managers, the default pool, the neighbours' objects and the threads are gone again. The fault is
// set up after the fake neighbours are installed, so their factories are there to be told to fail.
TEST_P(StartupStepTest, FailsWithItsResultAndLeavesNothing) {
  const StepCase& c = GetParam();
  NeighbourFakes::Install();
  // The engine is given the address of this local, so it has to stay alive through both Start and
  // Term below.
  uint32_t noFeatures = 0;
  std::vector<SndMemPoolId> extraPools;
  switch (c.fault) {
  case Fault::NoSse:
    g_pSndProcessorFeatures = &noFeatures;
    break;
  case Fault::NoMemoryMgr:
    // With both managers gone the row expects SND_MemoryMgrNotInitialized, not SND_NoStreamMgr, so
    // Init has to look at the memory manager first.
    SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    SND::MemoryMgr::Term();
    break;
  case Fault::NoStreamMgr:
    SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    break;
  case Fault::ExhaustAt:
    // The step is stored before the hook is installed, because the hook compares against it on its
    // first call.
    s_exhaustStep = c.step;
    g_pSndStartupStepHook = &ExhaustAtStep;
    break;
  case Fault::FailMake:
    // Each flag is the result of a comparison, so the factory of the row's own step fails and the
    // other two work.
    NeighbourFakes::failMakeTransitions = c.step == SndStartupStep::TransitionMgr;
    NeighbourFakes::failMakePaths = c.step == SndStartupStep::PathMgr;
    NeighbourFakes::failMakeRenderer = c.step == SndStartupStep::UpperRenderer;
    break;
  case Fault::FailInit:
    if (c.step == SndStartupStep::TransitionMgr) {
      NeighbourFakes::transitionsInit = SND_InvalidParameter;
    } else if (c.step == SndStartupStep::PathMgr) {
      NeighbourFakes::pathsInit = SND_InvalidParameter;
    } else {
      // Any step other than the two above means the renderer here, so a new FailInit row for
      // another neighbour needs a branch of its own.
      NeighbourFakes::rendererInit = SND_InvalidParameter;
    }
    break;
  case Fault::BadBankThread:
    platform.threadBankManager.priority = 99;
    break;
  case Fault::BadAudioThread:
    platform.threadLEngine.priority = 99;
    break;
  }
  // Counted after the fault is arranged but before Init, so a difference later can only come from
  // the start itself, including what the hook does during it.
  const int32_t poolsBefore = SND::MemoryMgr::GetNumPools();

  EXPECT_EQ(Start(), c.expected);

  EXPECT_FALSE(SND::SoundEngine::IsInitialized());
  EXPECT_FALSE(AnyManager());
  EXPECT_EQ(g_DefaultPoolId, kSndInvalidPoolId);
  // In the UpperRendererInit row the transition and path managers have already been started, so a
  // count of 0 means that they were released too, not just the renderer that failed.
  EXPECT_EQ(NeighbourFakes::live.load(), 0);
  // Matters most where a thread could not be made: what was running before the failure has to be
  // stopped as well.
  EXPECT_EQ(SettledThreadCount(m_threadsBefore), m_threadsBefore);
  // The hook filled the pool table during Init and those pools are not the engine's, so the table
  // must still be full. Elsewhere the count must return to its earlier value. The two rows that
  // removed a manager beforehand are left out of the comparison.
  if (c.fault == Fault::ExhaustAt && c.step == SndStartupStep::DefaultPool) {
    EXPECT_EQ(SND::MemoryMgr::GetNumPools(), SND::MemoryMgr::GetMaxPools());
  } else if (c.fault != Fault::NoMemoryMgr && c.fault != Fault::NoStreamMgr) {
    EXPECT_EQ(SND::MemoryMgr::GetNumPools(), poolsBefore);
  }
  // Whatever failed, a shut-down afterwards finds nothing more to do.
  SND::SoundEngine::Term();
  EXPECT_FALSE(AnyManager());
}

// A step that runs out of memory answers SND_InsufficientMemory, except the conversion tables,
// which answer SND_Fail like the two threads with a bad priority. For the neighbours, a factory
// that makes nothing counts as lack of memory, while an error from their Init comes back
// unchanged.
const StepCase kStepCases[] = {
    {"NoSse", Fault::NoSse, SndStartupStep::DefaultPool, SND_NoSse},
    {"NoMemoryManager", Fault::NoMemoryMgr, SndStartupStep::DefaultPool, SND_MemoryMgrNotInitialized},
    {"NoStreamManager", Fault::NoStreamMgr, SndStartupStep::DefaultPool, SND_NoStreamMgr},
    {"DefaultPool", Fault::ExhaustAt, SndStartupStep::DefaultPool, SND_InsufficientMemory},
    {"Index", Fault::ExhaustAt, SndStartupStep::Index, SND_InsufficientMemory},
    {"ConversionTables", Fault::ExhaustAt, SndStartupStep::ConversionTables, SND_Fail},
    {"RTPCManager", Fault::ExhaustAt, SndStartupStep::RTPCMgr, SND_InsufficientMemory},
    {"EnvironmentsManager", Fault::ExhaustAt, SndStartupStep::EnvironmentsMgr, SND_InsufficientMemory},
    {"BankManager", Fault::ExhaustAt, SndStartupStep::BankMgr, SND_InsufficientMemory},
    {"BankThread", Fault::BadBankThread, SndStartupStep::BankMgr, SND_Fail},
    {"PlayingManager", Fault::ExhaustAt, SndStartupStep::PlayingMgr, SND_InsufficientMemory},
    {"PositionRepository", Fault::ExhaustAt, SndStartupStep::PositionRepository, SND_InsufficientMemory},
    {"RegistryManager", Fault::ExhaustAt, SndStartupStep::RegistryMgr, SND_InsufficientMemory},
    {"TransitionManagerMade", Fault::FailMake, SndStartupStep::TransitionMgr, SND_InsufficientMemory},
    {"TransitionManagerInit", Fault::FailInit, SndStartupStep::TransitionMgr, SND_InvalidParameter},
    {"PathManagerMade", Fault::FailMake, SndStartupStep::PathMgr, SND_InsufficientMemory},
    {"PathManagerInit", Fault::FailInit, SndStartupStep::PathMgr, SND_InvalidParameter},
    {"StateManager", Fault::ExhaustAt, SndStartupStep::StateMgr, SND_InsufficientMemory},
    {"UpperRendererMade", Fault::FailMake, SndStartupStep::UpperRenderer, SND_InsufficientMemory},
    {"UpperRendererInit", Fault::FailInit, SndStartupStep::UpperRenderer, SND_InvalidParameter},
    {"AudioManager", Fault::ExhaustAt, SndStartupStep::AudioMgr, SND_InsufficientMemory},
    {"AudioThread", Fault::BadAudioThread, SndStartupStep::AudioMgr, SND_Fail},
};

INSTANTIATE_TEST_SUITE_P(EachStep, StartupStepTest, ::testing::ValuesIn(kStepCases),
                         [](const ::testing::TestParamInfo<StepCase>& info) {
                           // GoogleTest builds the test's name from this, so the names in the
                           // table must be unique and made of letters and digits.
                           return std::string(info.param.name);
                         });

TEST_F(StartupTest, StartsEveryManagerAndStopsThemInTheirOrder) {
  NeighbourFakes::Install();
  // Two different numbers, so the log below shows that each limit reached its own manager: 17 the
  // transitions, 9 the paths.
  settings.maxNumTransitions = 17;
  settings.maxNumPaths = 9;
  StartOrFail();
  EXPECT_TRUE(SND::SoundEngine::IsInitialized());
  EXPECT_NE(g_DefaultPoolId, kSndInvalidPoolId);
  EXPECT_NE(g_pIndex, nullptr);
  EXPECT_NE(g_pRTPCMgr, nullptr);
  EXPECT_NE(g_pEnvironmentMgr, nullptr);
  EXPECT_NE(g_pBankMgr, nullptr);
  EXPECT_NE(g_pPlayingMgr, nullptr);
  EXPECT_NE(g_pPositionRepository, nullptr);
  EXPECT_NE(g_pRegistryMgr, nullptr);
  EXPECT_NE(g_pStateMgr, nullptr);
  EXPECT_NE(g_pAudioMgr, nullptr);
  ASSERT_NE(g_pUpperRenderer, nullptr);
  EXPECT_EQ(g_pPipeline, g_pUpperRenderer->GetPipeline());
  EXPECT_EQ(SND::SoundEngine::GetSpeakerConfiguration(), 0x3Fu);
  // The count is compared with the one from before the start, so threads of the test program
  // itself do not disturb it.
  EXPECT_EQ(SettledThreadCount(m_threadsBefore + 2), m_threadsBefore + 2); // the audio thread and the bank thread
  EXPECT_EQ(g_pRegistryMgr->GetNumObjects(), 1u); // game object 0

  SND::SoundEngine::Term();
  ExpectNothingLeft();
  // Stopping runs against the order of starting: transitions, paths, renderer go up, and renderer,
  // paths, transitions come down. The renderer goes in three stages, its feedback devices and
  // lower engine before itself.
  EXPECT_EQ(NeighbourFakes::log.Lines(),
            (std::vector<std::string>{"transitions init 17", "paths init 9", "renderer init",
                                      "renderer feedback devices term", "renderer lower engine term",
                                      "renderer term", "paths term", "transitions term"}));
}

// The fakes are not installed here, so there is no factory to call. Init must still succeed, with
// the neighbours' globals left null and a speaker configuration of 0.
TEST_F(StartupTest, WithoutNeighboursTheCoreRunsAlone) {
  StartOrFail();
  EXPECT_EQ(g_pTransitionManager, nullptr);
  EXPECT_EQ(g_pPathManager, nullptr);
  EXPECT_EQ(g_pUpperRenderer, nullptr);
  EXPECT_EQ(g_pPipeline, nullptr);
  EXPECT_EQ(SND::SoundEngine::GetSpeakerConfiguration(), 0u);
  EXPECT_NE(g_pAudioMgr, nullptr);
  SND::SoundEngine::Term();
  ExpectNothingLeft();
}

TEST_F(StartupTest, BothRecordsNullRunsWithTheDefaults) {
  ASSERT_EQ(SND::SoundEngine::Init(nullptr, nullptr), SND_Success);
  const SndInitSettings defaults;
  EXPECT_EQ(g_SndInitSettings.defaultPoolSize, defaults.defaultPoolSize);
  EXPECT_EQ(g_SndInitSettings.commandQueueSize, defaults.commandQueueSize);
  // The queue is handed out in chunks of 2048 bytes, so its chunk count is the configured size
  // divided by that.
  EXPECT_EQ(g_pAudioMgr->GetQueue().GetMaxChunks(), defaults.commandQueueSize / 2048);
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
  // 0x1000000 is 16 MB, or 16777216 bytes. The pool may report up to 4096 bytes less than was
  // asked for, so 16773120 still passes.
  EXPECT_GE(info.reserved, 0x1000000u - 4096u);
  SND::SoundEngine::Term();
  ExpectNothingLeft();
}

TEST_F(StartupTest, APoolSizeOf64OrLessGives16MB) {
  // 64 is the last value the rule covers, and 0 and 1 lie at its lower end. Each round ends with
  // Term so that the next size is read by a fresh Init.
  for (const uint32_t asked : {0u, 1u, 64u}) {
    settings.defaultPoolSize = asked;
    StartOrFail();
    SND::MemoryMgr::PoolMemInfo info;
    SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
    EXPECT_GE(info.reserved, 0x1000000u - 4096u) << asked;
    EXPECT_LE(info.reserved, 0x1000000u) << asked;
    SND::SoundEngine::Term();
  }
  // A size above 64 is used as given: 262144 bytes must not be raised to 16 MB.
  settings.defaultPoolSize = 256 * 1024;
  StartOrFail();
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
  EXPECT_LE(info.reserved, 256u * 1024u);
}

TEST_F(StartupTest, ASecondInitIsRefusedAndChangesNothing) {
  settings.prepareSwitchChildrenOnlyWhenListed = true;
  settings.maxNumPaths = 12;
  StartOrFail();
  const SndMemPoolId pool = g_DefaultPoolId;
  CSndAudioMgr* const audio = g_pAudioMgr;
  CSndBankMgr* const banks = g_pBankMgr;
  // Leaves the threshold with the API's priority. An Init that went ahead would store the start-up
  // priority over it, which the check further down would show.
  ASSERT_EQ(SND::SoundEngine::SetVolumeThreshold(-40.0f), SND_Success);

  // Each value here differs from the running engine's, so a partial takeover would be seen. Audio
  // quality 1, for instance, would turn the sample rate from 48000 into 24000.
  SndInitSettings second;
  second.prepareSwitchChildrenOnlyWhenListed = false;
  second.maxNumPaths = 99;
  second.defaultPoolSize = 123456;
  SndPlatformInitSettings secondPlatform;
  secondPlatform.audioQuality = 1;
  EXPECT_EQ(SND::SoundEngine::Init(&second, &secondPlatform), SND_Fail);

  EXPECT_TRUE(SND::SoundEngine::IsInitialized());
  EXPECT_EQ(g_DefaultPoolId, pool);
  EXPECT_EQ(g_pAudioMgr, audio);
  EXPECT_EQ(g_pBankMgr, banks);
  EXPECT_TRUE(g_SndInitSettings.prepareSwitchChildrenOnlyWhenListed);
  EXPECT_EQ(g_SndInitSettings.maxNumPaths, 12u);
  EXPECT_EQ(g_SndOutputTiming.sampleRate, 48000u);
  EXPECT_EQ(CSndVolumeThreshold::GetPriority(), kSndThresholdPriorityApi);
  EXPECT_EQ(second.maxNumPaths, 99u); // the refused record is not written either
}

TEST_F(StartupTest, TermWithoutInitDoesNothingHarmful) {
  SND::SoundEngine::Term();
  SND::SoundEngine::Term();
  ExpectNothingLeft();
  // And the engine starts afterwards as ever.
  StartOrFail();
}

TEST_F(StartupTest, StartsAgainAfterTerm) {
  // Three rounds, so that something left behind by one Term can upset a later start.
  for (int round = 0; round < 3; ++round) {
    StartOrFail();
    SND::SoundEngine::Term();
    ExpectNothingLeft();
  }
}

// One audio quality and the timing it must lead to. The buffer length is in whole milliseconds and
// grows as the rate falls: 21 at 48000, 42 at 24000.
struct RateCase {
  const char* name;
  uint32_t audioQuality;
  uint32_t rate;
  uint32_t bufferMs;
};

// Cases print as their names.
void PrintTo(const RateCase& c, std::ostream* os) {
  *os << c.name;
}

class OutputRateTest : public SoundEngineFixture, public ::testing::WithParamInterface<RateCase> {};

// Only quality 1 selects the low rate; 0 and 2 both give 48000. Transitions keep a buffer length
// of their own, which must agree with the output timing.
TEST_P(OutputRateTest, SetsTheTimingAndTheTransitionsBufferLength) {
  platform.audioQuality = GetParam().audioQuality;
  StartOrFail();
  EXPECT_EQ(g_SndOutputTiming.sampleRate, GetParam().rate);
  EXPECT_EQ(g_SndOutputTiming.bufferMs, GetParam().bufferMs);
  EXPECT_EQ(CSndTransition::BufferMilliseconds(), GetParam().bufferMs);
}

INSTANTIATE_TEST_SUITE_P(Quality, OutputRateTest,
                         ::testing::Values(RateCase{"Low24000", 1, 24000, 42},
                                           RateCase{"Default48000", 0, 48000, 21},
                                           RateCase{"Other48000", 2, 48000, 21}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return std::string(info.param.name);
                         });

// Init changes the caller's platform record: a refill count of 1 becomes 4, and the renderer is
// given the same corrected value. A count of 3 is accepted and stays. The transition limit of 33
// comes back as it was.
TEST_F(StartupTest, PlatformSettingsAreWrittenBackWithTheBufferCountRule) {
  NeighbourFakes::Install();
  platform.numRefillsInVoice = 1;
  settings.maxNumTransitions = 33;
  StartOrFail();
  EXPECT_EQ(platform.numRefillsInVoice, 4u);
  EXPECT_EQ(NeighbourFakes::platformSeen.numRefillsInVoice, 4u);
  EXPECT_EQ(settings.maxNumTransitions, 33u);
  SND::SoundEngine::Term();
  platform.numRefillsInVoice = 3;
  StartOrFail();
  EXPECT_EQ(platform.numRefillsInVoice, 3u);
}

TEST_F(StartupTest, InitStoresThresholdPriority3) {
  // Setting a threshold works without a running engine, and Init then replaces the priority this
  // call stored.
  ASSERT_EQ(SND::SoundEngine::SetVolumeThreshold(-30.0f), SND_Success); // before the start, priority 0
  StartOrFail();
  EXPECT_EQ(CSndVolumeThreshold::GetPriority(), kSndThresholdPriorityStartUp);
  // So a bank's threshold now replaces it.
  EXPECT_EQ(CSndVolumeThreshold::Set(-50.0f, kSndThresholdPriorityBank), SND_Success);
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), -50.0f);
}

} // namespace
} // namespace quill::test
