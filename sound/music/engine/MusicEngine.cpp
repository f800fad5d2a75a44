#include "sound/music/MusicEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/system/Clock.h"
#include "platform/system/CriticalSection.h"
#include "sound/core/api/SndApiQueue.h"
#include "sound/core/api/SndEngineNeighbours.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/engine/SndMusicBankHandler.h"
#include "sound/music/nodes/SndMusicItemReaders.h"

namespace {

// How long Term waits for the audio thread to end the music, and how many frames it
// runs itself when no audio thread does. A stop without fade ends a context within a
// few buffers: past these bounds something holds it, and waiting longer would not help.
constexpr uint32_t kTermWaitMs = 2000;
constexpr uint32_t kTermMaxFrames = 64;

// Taken by the game's reads of segment positions and by Term around the renderer's
// going, so that a read never meets a renderer that is being freed.
plat::CriticalSection s_readLock;

// Whether the hooks went into the sound engine, so that they go in once and come out
// once.
bool s_hooksInstalled = false;

// Set for the whole of a Term.
std::atomic<bool> s_terming{false};

// Beside the state handler, under the main lock as it is: a change that passes the
// handler by, its transition or its notification skipped, supersedes what the music
// holds for the group.
void SetStateBypass(SndExternalStateBypass bypass) {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  if (g_pStateMgr != nullptr) {
    g_pStateMgr->SetExternalStateBypass(bypass);
  }
}

// Under the main lock, where the unload's message is handled.
void SetBankUnloadListener(CSndAudioMgr::SndBankUnloadListener listener) {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  CSndAudioMgr::SetBankUnloadListener(listener);
}

void InstallHooks() {
  SND::SoundEngine::AddBehavioralExtension(&CSndMusicRenderer::BehavioralExtension);
  static_cast<void>(SND::SoundEngine::AddExternalStateHandler(&CSndMusicRenderer::ExternalStateHandler));
  SetStateBypass(&CSndMusicRenderer::ExternalStateBypass);
  static_cast<void>(SND::SoundEngine::AddExternalBankHandler(&CSndMusicRenderer::ExternalBankHandler));
  SetBankUnloadListener(&CSndMusicRenderer::BankUnloadListener);
  s_hooksInstalled = true;
}

void RemoveHooks() {
  if (!s_hooksInstalled) {
    return;
  }
  SND::SoundEngine::RemoveBehavioralExtension(&CSndMusicRenderer::BehavioralExtension);
  static_cast<void>(SND::SoundEngine::AddExternalStateHandler(nullptr));
  SetStateBypass(nullptr);
  static_cast<void>(SND::SoundEngine::AddExternalBankHandler(nullptr));
  SetBankUnloadListener(nullptr);
  s_hooksInstalled = false;
}

bool AudioThreadRuns() {
  const CSndAudioMgr* const audio = g_pAudioMgr;
  return audio != nullptr && audio->IsAudioThreadRunning() && !audio->IsStopping();
}

// Waits for the audio thread to remove every top-level context, at most kTermWaitMs.
void WaitForAudioThread(CSndMusicRenderer& renderer) {
  const uint32_t start = plat::TickCount();
  while (renderer.GetNumTopLevelContexts() != 0 && AudioThreadRuns()) {
    const uint32_t elapsed = plat::TickCount() - start;
    if (elapsed >= kTermWaitMs) {
      return;
    }
    // Short slices: a thread that stops meanwhile would never signal again.
    static_cast<void>(renderer.GetRemovedEvent().Wait(std::min<uint32_t>(kTermWaitMs - elapsed, 50)));
  }
}

// With no audio thread the frames that end the contexts are run here, as the audio
// thread would run them: under the main lock, the queued stops first.
void RunFramesItself(CSndMusicRenderer& renderer) {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  const CSndAudioMgr::FrameScope frame;
  CSndAudioMgr* const audio = g_pAudioMgr;
  if (audio != nullptr) {
    audio->ProcessMsgQueue();
  }
  renderer.StopAllContexts();
  for (uint32_t frame = 0; frame < kTermMaxFrames && renderer.GetNumTopLevelContexts() != 0; ++frame) {
    if (audio != nullptr) {
      audio->PerformBuffer();
    } else {
      renderer.OnFrame();
    }
  }
}

// Stops the music, waits for it to end, takes the hooks out and frees the renderer.
void TermRenderer() {
  CSndMusicRenderer* const renderer = CSndMusicRenderer::Get();
  if (renderer == nullptr) {
    return;
  }
  SndSetNeighbourTerm(nullptr);
  SND::SoundEngine::StopAll(kSndAllGameObjects);
  if (renderer->GetNumTopLevelContexts() != 0) {
    if (AudioThreadRuns()) {
      {
        // A context that nothing holds ends here, and its posting's end is called back.
        const plat::CriticalSectionLock lock(g_SndMainLock);
        const CSndAudioMgr::FrameScope frame;
        renderer->StopAllContexts();
      }
      WaitForAudioThread(*renderer);
    }
    if (renderer->GetNumTopLevelContexts() != 0) {
      RunFramesItself(*renderer);
    }
  }
  const plat::CriticalSectionLock lock(g_SndMainLock);
  // The contexts that never ended are detached with the renderer, and their postings
  // end.
  const CSndAudioMgr::FrameScope frame;
  RemoveHooks();
  SndSetMusicItemReader(nullptr);
  g_pMusicNodeHost = nullptr;
  {
    const plat::CriticalSectionLock reads(s_readLock);
    CSndMusicRenderer::SetInstance(nullptr);
  }
  SndDelete(g_DefaultPoolId, renderer);
}

} // namespace

namespace SND::MusicEngine {

void GetDefaultInitSettings(SndMusicSettings& settings) {
  settings.streamingLookAheadRatio = 1.0f;
}

SNDRESULT Init(const SndMusicSettings* settings) {
  // From a callback of the sound engine's Term the renderer would be made in memory that
  // Term is about to free, after Term has ended the music engine: nothing would end it.
  if (SndApiEngineTerming()) {
    return SND_Fail;
  }
  if (CSndMusicRenderer::Get() != nullptr) {
    return SND_Success;
  }
  SndMusicSettings values;
  if (settings != nullptr) {
    values = *settings;
  }
  // A ratio that is not a finite number above 0 would make every look-ahead meaningless.
  if (!std::isfinite(values.streamingLookAheadRatio) || values.streamingLookAheadRatio <= 0.0f) {
    values.streamingLookAheadRatio = 1.0f;
  }
  auto* const renderer = SndNew<CSndMusicRenderer>(g_DefaultPoolId, values.streamingLookAheadRatio);
  if (renderer == nullptr) {
    return SND_Fail;
  }
  const plat::CriticalSectionLock lock(g_SndMainLock);
  CSndMusicRenderer::SetInstance(renderer);
  g_pMusicNodeHost = renderer;
  SndSetMusicItemReader(&SndMusicItemReaders::ReadItem);
  InstallHooks();
  // The renderer lives in the sound engine's default pool: a sound engine that stops
  // first ends the music engine too.
  SndSetNeighbourTerm(&Term);
  return SND_Success;
}

void Term() {
  // From a callback on the audio or the bank thread Term would wait for that very thread
  // and free the renderer under the frame that called; from a callback that a running
  // Term fires it would free the renderer under that Term. The game's own Term ends the
  // music engine.
  if (SndApiOnEngineThread()) {
    return;
  }
  SndRunAlone(s_terming, TermRenderer);
}

SNDRESULT GetPlayingSegmentInfo(SndPlayingID playingID, SndSegmentInfo& info, bool extrapolate) {
  const plat::CriticalSectionLock reads(s_readLock);
  CSndMusicRenderer* const renderer = CSndMusicRenderer::Get();
  if (renderer == nullptr) {
    return SND_Fail;
  }
  return renderer->GetSegmentInfo().GetEntry(playingID, info, extrapolate);
}

} // namespace SND::MusicEngine
