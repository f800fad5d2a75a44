// Start-up and shut-down of the sound engine: the default pool, the managers in their
// order, the audio thread last; shut-down in an order of its own, safe at any point of a
// partial start.
#include <atomic>
#include <new>

#include "platform/system/CriticalSection.h"
#include "sound/core/api/SndApiQueue.h"
#include "sound/core/api/SndEngineNeighbours.h"
#include "sound/core/api/SndStartupSeams.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "sound/core/engine/ISndHierarchy.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/core/syncs/SndMathTables.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/sources/vorbis/ProcessorFeatures.h"

const uint32_t* g_pSndProcessorFeatures = &g_ProcessorFeatures;
void (*g_pSndStartupStepHook)(SndStartupStep step) = nullptr;

namespace {

constexpr uint32_t kSmallestPoolSize = 64; // this or less asks for the default size
constexpr uint32_t kDefaultPoolSize = 0x1000000;
constexpr uint32_t kDefaultPoolBlockSize = 64;
constexpr uint32_t kShapeTableSize = 333;
constexpr uint32_t kScaleTableSize = 333;
constexpr uint32_t kMathTableFlags = 255;
constexpr uint32_t kOutputRateLow = 24000;
constexpr uint32_t kOutputRate = 48000;
constexpr uint32_t kAudioQualityLow = 1;
constexpr uint16_t kSmallestRefillCount = 2;
constexpr uint16_t kDefaultRefillCount = 4;

std::atomic<bool> s_initialized{false};
// Set for the whole of a Term.
std::atomic<bool> s_terming{false};
SndNeighbourFactories s_installedFactories;
// The factories that made the managers of the engine that runs or was last started.
SndNeighbourFactories s_factories;
std::atomic<void (*)()> s_neighbourTerm{nullptr};

void Before(SndStartupStep step) {
  if (g_pSndStartupStepHook != nullptr) {
    g_pSndStartupStepHook(step);
  }
}

// A manager of the core: made in the default pool unless it exists, then initialised.
template <class T, class InitFunc> SNDRESULT Make(T*& global, SndStartupStep step, InitFunc init) {
  if (global != nullptr) {
    return SND_Success;
  }
  Before(step);
  global = SndNew<T>(g_DefaultPoolId);
  if (global == nullptr) {
    return SND_InsufficientMemory;
  }
  return init(*global);
}

// A manager of a neighbour: left out without a factory.
template <class T, class InitFunc>
SNDRESULT MakeNeighbour(T*& global, SndStartupStep step, T* (*create)(), InitFunc init) {
  if (global != nullptr || create == nullptr) {
    return SND_Success;
  }
  Before(step);
  global = create();
  if (global == nullptr) {
    return SND_InsufficientMemory;
  }
  return init(*global);
}

template <class T> void Destroy(T*& global) {
  if (global != nullptr) {
    global->Term();
    SndDelete(g_DefaultPoolId, global);
    global = nullptr;
  }
}

template <class T> void DestroyNeighbour(T*& global, void (*destroy)(T*)) {
  if (global != nullptr) {
    global->Term();
    if (destroy != nullptr) {
      destroy(global);
    }
    global = nullptr;
  }
}

SNDRESULT CreateDefaultPool() {
  if (g_DefaultPoolId != kSndInvalidPoolId) {
    return SND_Success;
  }
  Before(SndStartupStep::DefaultPool);
  const uint32_t asked = g_SndInitSettings.defaultPoolSize;
  const uint32_t size = asked > kSmallestPoolSize ? asked : kDefaultPoolSize;
  g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, size, kDefaultPoolBlockSize, kSndPoolMallocMemory, 0);
  return g_DefaultPoolId != kSndInvalidPoolId ? SND_Success : SND_InsufficientMemory;
}

// Managers 1 to 11; the first failure stops the sequence.
SNDRESULT CreateManagers() {
  const SndInitSettings& settings = g_SndInitSettings;
  SNDRESULT result = Make(g_pIndex, SndStartupStep::Index, [](CSndIndex& index) { return index.Init(); });
  if (result == SND_Success) {
    Before(SndStartupStep::ConversionTables);
    result = SndMathTables::Init(kShapeTableSize, kScaleTableSize, kMathTableFlags);
  }
  if (result == SND_Success) {
    result = Make(g_pRTPCMgr, SndStartupStep::RTPCMgr, [](CSndRTPCMgr& rtpc) { return rtpc.Init(); });
  }
  if (result == SND_Success) {
    result = Make(g_pEnvironmentMgr, SndStartupStep::EnvironmentsMgr, [](CSndEnvironmentsMgr& environments) {
      environments.Init();
      return SND_Success;
    });
  }
  if (result == SND_Success) {
    result = Make(g_pBankMgr, SndStartupStep::BankMgr, [&](CSndBankMgr& banks) {
      return banks.Init(settings.preparedMediaPoolId, g_SndPlatformInitSettings.threadBankManager);
    });
  }
  if (result == SND_Success) {
    result = Make(g_pPlayingMgr, SndStartupStep::PlayingMgr,
                  [](CSndPlayingMgr& playing) { return playing.Init(); });
  }
  if (result == SND_Success) {
    result = Make(g_pPositionRepository, SndStartupStep::PositionRepository,
                  [](CSndPositionRepository& positions) { return positions.Init(); });
  }
  if (result == SND_Success) {
    result = Make(g_pRegistryMgr, SndStartupStep::RegistryMgr,
                  [](CSndRegistryMgr& registry) { return registry.Init(); });
  }
  if (result == SND_Success) {
    result = MakeNeighbour(
        g_pTransitionManager, SndStartupStep::TransitionMgr, s_factories.createTransitionManager,
        [&](CSndTransitionManager& transitions) { return transitions.Init(settings.maxNumTransitions); });
  }
  if (result == SND_Success) {
    result = MakeNeighbour(g_pPathManager, SndStartupStep::PathMgr, s_factories.createPathManager,
                           [&](CSndPathManager& paths) { return paths.Init(settings.maxNumPaths); });
  }
  if (result == SND_Success && s_factories.hierarchy != nullptr) {
    g_pHierarchy = s_factories.hierarchy;
  }
  if (result == SND_Success) {
    result = Make(g_pStateMgr, SndStartupStep::StateMgr, [](CSndStateMgr& states) { return states.Init(); });
  }
  return result;
}

// Manager 12, then the audio manager and its thread.
SNDRESULT CreateRendererAndAudio() {
  SNDRESULT result = MakeNeighbour(g_pUpperRenderer, SndStartupStep::UpperRenderer,
                                   s_factories.createUpperRenderer, [](ISndUpperRenderer& renderer) {
                                     return renderer.Init(g_SndInitSettings, g_SndPlatformInitSettings);
                                   });
  if (result != SND_Success) {
    return result;
  }
  if (g_pUpperRenderer != nullptr) {
    g_pPipeline = g_pUpperRenderer->GetPipeline();
  }
  const SndThreadProperties& thread = g_SndPlatformInitSettings.threadLEngine;
  return Make(g_pAudioMgr, SndStartupStep::AudioMgr, [&](CSndAudioMgr& audio) {
    SNDRESULT started = audio.Init(g_SndInitSettings.commandQueueSize);
    if (started == SND_Success) {
      SndAudioThreadSettings settings;
      settings.priority = thread.priority;
      settings.affinityMask = thread.affinityMask;
      settings.stackSize = thread.stackSize;
      started = audio.Start(settings);
    }
    return started;
  });
}

void CopySettings(SndInitSettings* settings, SndPlatformInitSettings* platformSettings) {
  if (settings != nullptr) {
    g_SndInitSettings = *settings;
  } else {
    SND::SoundEngine::GetDefaultInitSettings(g_SndInitSettings);
  }
  if (platformSettings != nullptr) {
    g_SndPlatformInitSettings = *platformSettings;
  } else {
    SND::SoundEngine::GetDefaultPlatformInitSettings(g_SndPlatformInitSettings);
  }
  if (g_SndPlatformInitSettings.numRefillsInVoice < kSmallestRefillCount) {
    g_SndPlatformInitSettings.numRefillsInVoice = kDefaultRefillCount;
  }
  if (platformSettings != nullptr) {
    *platformSettings = g_SndPlatformInitSettings;
  }
  const uint32_t rate =
      g_SndPlatformInitSettings.audioQuality == kAudioQualityLow ? kOutputRateLow : kOutputRate;
  g_SndOutputTiming = SndOutputTiming::FromRate(rate);
  CSndTransition::SetBufferMilliseconds(g_SndOutputTiming.bufferMs);
}

// Why a start cannot begin; nothing has changed then. A running engine keeps
// everything, its settings copy too: switch containers read it while they play.
SNDRESULT Refusal() {
  if ((*g_pSndProcessorFeatures & SND::kProcessorSse) == 0) {
    return SND_NoSse;
  }
  if (!SND::MemoryMgr::IsInitialized()) {
    return SND_MemoryMgrNotInitialized;
  }
  if (SND::ISndStreamMgr::m_pStreamMgr == nullptr) {
    return SND_NoStreamMgr;
  }
  return s_initialized.load() ? SND_Fail : SND_Success;
}

// Every step tests its object, so that a partial start is undone as well.
void TermEverything() {
  if (void (*const neighbourTerm)() = s_neighbourTerm.exchange(nullptr)) {
    neighbourTerm();
  }
  if (g_pUpperRenderer != nullptr) {
    g_pUpperRenderer->TermFeedbackDevices();
  }
  // Both threads take the main lock; waiting for them while holding it would never end.
  if (g_pAudioMgr != nullptr) {
    g_pAudioMgr->Stop();
    // Nothing drains the queue any more: a record written now would never be carried
    // out, a post's playing ID never end, and a writer that waits for room would wait
    // for ever (the bank thread's too, which is joined next). Calls from here on fail.
    g_pAudioMgr->GetQueue().Close();
  }
  if (g_pBankMgr != nullptr) {
    g_pBankMgr->StopThread();
  }
  // From here on no thread of the engine runs. The lock keeps the hook setters of other
  // threads from a manager that goes.
  const plat::CriticalSectionLock lock(g_SndMainLock);
  if (g_pUpperRenderer != nullptr) {
    g_pUpperRenderer->TermLowerEngine();
  }
  if (g_pAudioMgr != nullptr) {
    g_pAudioMgr->TermBehavioralExtensions();
  }
  g_pPipeline = nullptr;
  DestroyNeighbour(g_pUpperRenderer, s_factories.destroyUpperRenderer);
  // The lower engine frees the registries' tables; without one they go here, before the
  // pool they live in.
  CSndEffectsMgr::Term();
  Destroy(g_pAudioMgr);
  // No close the game sends from here on can be carried out.
  CSndDynamicSequence::CloseAllOpen();
  Destroy(g_pBankMgr);
  if (g_pIndex != nullptr) {
    g_pIndex->Term();
  }
  Destroy(g_pStateMgr);
  if (g_pHierarchy != nullptr && g_pHierarchy == s_factories.hierarchy) {
    g_pHierarchy = nullptr;
  }
  DestroyNeighbour(g_pPathManager, s_factories.destroyPathManager);
  DestroyNeighbour(g_pTransitionManager, s_factories.destroyTransitionManager);
  Destroy(g_pRegistryMgr);
  Destroy(g_pPlayingMgr);
  Destroy(g_pPositionRepository);
  Destroy(g_pEnvironmentMgr);
  Destroy(g_pRTPCMgr);
  SndMathTables::Term();
  if (g_pIndex != nullptr) {
    SndDelete(g_DefaultPoolId, g_pIndex);
    g_pIndex = nullptr;
  }
  if (g_DefaultPoolId != kSndInvalidPoolId) {
    SND::MemoryMgr::DestroyPool(g_DefaultPoolId);
    g_DefaultPoolId = kSndInvalidPoolId;
  }
  s_initialized.store(false);
}

// One shut-down at a time; nothing when one already runs.
void TermOnce() {
  SndRunAlone(s_terming, TermEverything);
}

SNDRESULT Start(SndInitSettings* settings, SndPlatformInitSettings* platformSettings) {
  CSndVolumeThreshold::SetPriority(kSndThresholdPriorityStartUp);
  CopySettings(settings, platformSettings);
  SNDRESULT result = CreateDefaultPool();
  if (result != SND_Success) {
    return result;
  }
  s_factories = s_installedFactories;
  result = CreateManagers();
  if (settings != nullptr) {
    *settings = g_SndInitSettings;
  }
  if (result == SND_Success) {
    result = CreateRendererAndAudio();
  }
  if (result == SND_Success) {
    s_initialized.store(true);
  }
  return result;
}

} // namespace

void SndSetNeighbourFactories(const SndNeighbourFactories& factories) {
  s_installedFactories = factories;
}

const SndNeighbourFactories& SndGetNeighbourFactories() {
  return s_installedFactories;
}

void SndSetNeighbourTerm(void (*term)()) {
  s_neighbourTerm.store(term);
}

bool SndApiRefusesTerm() {
  return s_terming.load() || SndApiOnEngineThread();
}

bool SndApiEngineTerming() {
  return s_terming.load();
}

namespace SND::SoundEngine {

bool IsInitialized() {
  return s_initialized.load();
}

void GetDefaultInitSettings(SndInitSettings& settings) {
  settings = SndInitSettings{};
}

void GetDefaultPlatformInitSettings(SndPlatformInitSettings& settings) {
  settings = SndPlatformInitSettings{};
}

SNDRESULT Init(SndInitSettings* settings, SndPlatformInitSettings* platformSettings) {
  const SNDRESULT refused = Refusal();
  if (refused != SND_Success) {
    return refused;
  }
  SNDRESULT result = SND_Fail;
  try {
    result = Start(settings, platformSettings);
  } catch (const std::bad_alloc&) {
    result = SND_InsufficientMemory;
  } catch (...) {
    result = SND_Fail;
  }
  if (result == SND_Success) {
    return result;
  }
  TermOnce();
  if (!s_initialized.load() && g_DefaultPoolId != kSndInvalidPoolId) {
    SND::MemoryMgr::DestroyPool(g_DefaultPoolId);
    g_DefaultPoolId = kSndInvalidPoolId;
  }
  return result;
}

void Term() {
  // From a callback on the audio or the bank thread Term would wait for that very thread;
  // from a callback that a running Term calls it would take the managers away from under
  // that Term. The game's own Term ends the engine.
  if (SndApiOnEngineThread()) {
    return;
  }
  TermOnce();
}

} // namespace SND::SoundEngine
