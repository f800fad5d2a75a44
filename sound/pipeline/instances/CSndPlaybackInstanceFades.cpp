// A playback instance's fades: the fade-in of its play, the stop fade, pauses and
// resumes, each run by the transition manager in decibels and turned into a ratio.
#include <algorithm>

#include "sound/core/syncs/CSndTransition.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/instances/ISndLowerEngine.h"
#include "sound/pipeline/instances/SndInstancePath.h"

namespace {

constexpr float kFloorDb = -96.3f;
constexpr float kInvFloor = 0.010384216f; // 1 / 96.3
constexpr uint32_t kCutCurve = 4;

// The level, in dB, that a ratio leaves of full scale.
float RatioToDb(float ratio) {
  return ratio * 96.3f - 96.3f;
}

} // namespace

CSndTransition* CSndPlaybackInstance::StartFade(uint32_t target, float from, float to,
                                                const SndFadeRequest& fade) {
  if (g_pTransitionManager == nullptr) {
    return nullptr;
  }
  const SndTransitionParameters parameters{this, target, from, to, fade.timeMs, fade.curve, true};
  return g_pTransitionManager->AddTransitionToList(parameters, true, SndTransitionList::Fades);
}

void CSndPlaybackInstance::LeaveTransitions() {
  if (m_pFade != nullptr) {
    if (g_pTransitionManager != nullptr) {
      static_cast<void>(g_pTransitionManager->RemoveTransitionUser(m_pFade, this));
    }
    m_pFade = nullptr;
  }
  if (m_pPauseFade != nullptr) {
    if (g_pTransitionManager != nullptr) {
      static_cast<void>(g_pTransitionManager->RemoveTransitionUser(m_pPauseFade, this));
    }
    m_pPauseFade = nullptr;
  }
}

void CSndPlaybackInstance::TransitionUpdate(uint32_t target, float value, bool lastStep) {
  // The dB table may land a hair beyond either end; a ratio stays within [0, 1].
  float ratio = (value + 96.3f) * kInvFloor;
  ratio = ratio > 0.0f ? std::min(ratio, 1.0f) : 0.0f;
  const bool fade = target == kSndFadeIn || target == kSndFadeStop;
  if (fade) {
    m_fadeRatio = ratio;
  } else {
    m_pauseRatio = ratio;
  }
  if (lastStep) {
    if (fade) {
      m_pFade = nullptr;
      if (target == kSndFadeStop) {
        StopImmediately(0, true);
      }
    } else {
      m_pPauseFade = nullptr;
      if (target == kSndFadePause) {
        Pause(true);
      }
    }
  }
  ComputeEffectiveVolumes();
}

void CSndPlaybackInstance::Play(const SndFadeRequest& fade, bool startPaused, bool countPlay) {
  if (fade.timeMs != 0) {
    m_fadeRatio = 0.0f;
    ComputeEffectiveVolumes();
    if (m_pFade == nullptr) {
      m_pFade = StartFade(kSndFadeIn, kFloorDb, 0.0f, fade);
      if (m_pFade != nullptr) {
        m_transitionFlags = static_cast<uint8_t>(m_transitionFlags & ~kFadeIsStop);
        FadeStarted(kSndFadeIn, fade.timeMs);
      } else {
        TransitionUpdate(kSndFadeIn, 0.0f, true);
      }
    } else if (g_pTransitionManager != nullptr) {
      g_pTransitionManager->ChangeParameter(m_pFade, kSndFadeIn, 0.0f, fade.timeMs, fade.curve,
                                            SndValueMeaning::Default);
    }
  }
  const uint8_t startState = m_voiceState & kStartStateMask;
  if (!startPaused && startState != 1) {
    SendCommand(static_cast<uint32_t>(SndVoiceCommand::Play));
  } else {
    m_flagsB = static_cast<uint8_t>(m_flagsB | kPaused);
    SendCommand(static_cast<uint32_t>(SndVoiceCommand::PlayPaused));
    if (m_pFade != nullptr && g_pTransitionManager != nullptr) {
      g_pTransitionManager->Pause(m_pFade);
    }
    if (m_pPath != nullptr) {
      m_pPath->Pause();
    }
  }
  if (startState == 2) {
    StopImmediately(0, false);
  }
  if (countPlay) {
    ++s_startedPlays;
  }
}

void CSndPlaybackInstance::StopWithFade(const SndFadeRequest& fade, bool /*evenIfNotStarted*/) {
  if (IsPaused() || (m_pPauseFade != nullptr && (m_transitionFlags & kPauseFadeIsPause) != 0)) {
    StopImmediately(0, false);
    return;
  }
  m_flagsA = static_cast<uint8_t>(m_flagsA | kStoppingWithFade);
  if (fade.timeMs != 0) {
    if (m_pFade != nullptr && g_pTransitionManager != nullptr) {
      g_pTransitionManager->ChangeParameter(m_pFade, kSndFadeStop, kFloorDb, fade.timeMs, fade.curve,
                                            SndValueMeaning::Default);
      m_transitionFlags = static_cast<uint8_t>(m_transitionFlags | kFadeIsStop);
      return;
    }
    m_pFade = StartFade(kSndFadeStop, RatioToDb(m_fadeRatio), kFloorDb, fade);
    if (m_pFade != nullptr) {
      m_transitionFlags = static_cast<uint8_t>(m_transitionFlags | kFadeIsStop);
      FadeStarted(kSndFadeStop, fade.timeMs);
    } else {
      TransitionUpdate(kSndFadeStop, kFloorDb, true);
    }
    return;
  }
  if ((m_voiceState & kVoiceExists) != 0) {
    if (m_pFade != nullptr && g_pTransitionManager != nullptr) {
      g_pTransitionManager->ChangeParameter(m_pFade, kSndFadeStop, kFloorDb, 0, kCutCurve,
                                            SndValueMeaning::Default);
      m_transitionFlags = static_cast<uint8_t>(m_transitionFlags | kFadeIsStop);
      return;
    }
    // The voice ends after the buffer that brings it to the floor: silence it now and
    // let the lower engine see the stop request, whether it was asked to stop a voice
    // not yet started or not, so that a kill always ends what it chose.
    m_fadeRatio = 0.0f;
    ComputeEffectiveVolumes();
    StopImmediately(0, true);
    return;
  }
  StopImmediately(0, false);
}

void CSndPlaybackInstance::StopImmediately(uint32_t reason, bool skipCommand) {
  if (IsStopRequested()) {
    return;
  }
  m_flagsA = static_cast<uint8_t>(m_flagsA | kStopRequested);
  if (!skipCommand && g_pLowerEngine != nullptr) {
    // A stop that finds no record leaves the voice to its end; nothing better can be done.
    static_cast<void>(g_pLowerEngine->AddStopCommand(*this));
  }
  if (reason == 0 || reason == 2) {
    LeaveTransitions();
    ForgetStepSequencePlace();
    ReleasePath();
    m_flagsA = static_cast<uint8_t>((m_flagsA | kStopped) & ~kVoiceStarted);
  }
}

void CSndPlaybackInstance::PauseWithFade(const SndFadeRequest& fade) {
  ++m_pauseCount;
  if (fade.timeMs == 0) {
    if ((m_voiceState & kVoiceExists) == 0) {
      Pause(false);
    } else if (m_pPauseFade != nullptr && g_pTransitionManager != nullptr) {
      g_pTransitionManager->ChangeParameter(m_pPauseFade, kSndFadePause, kFloorDb, 0, kCutCurve,
                                            SndValueMeaning::Default);
      m_transitionFlags = static_cast<uint8_t>(m_transitionFlags | kPauseFadeIsPause);
    } else {
      Pause(true);
    }
    return;
  }
  if (m_pPauseFade != nullptr && g_pTransitionManager != nullptr) {
    g_pTransitionManager->ChangeParameter(m_pPauseFade, kSndFadePause, kFloorDb, fade.timeMs, fade.curve,
                                          SndValueMeaning::Default);
    m_transitionFlags = static_cast<uint8_t>(m_transitionFlags | kPauseFadeIsPause);
    return;
  }
  m_pPauseFade = StartFade(kSndFadePause, RatioToDb(m_pauseRatio), kFloorDb, fade);
  if (m_pPauseFade != nullptr) {
    m_transitionFlags = static_cast<uint8_t>(m_transitionFlags | kPauseFadeIsPause);
    FadeStarted(kSndFadePause, fade.timeMs);
  } else {
    TransitionUpdate(kSndFadePause, kFloorDb, true);
  }
}

void CSndPlaybackInstance::Pause(bool skipCommand) {
  if (IsStopRequested() || IsPaused()) {
    return;
  }
  m_flagsB = static_cast<uint8_t>(m_flagsB | kPaused);
  if (!IsMotion()) {
    m_pauseRatio = 0.0f;
    ComputeEffectiveVolumes();
  }
  if (!skipCommand) {
    SendCommand(static_cast<uint32_t>(SndVoiceCommand::Pause));
  }
  if (m_pFade != nullptr && g_pTransitionManager != nullptr) {
    g_pTransitionManager->Pause(m_pFade);
  }
  if (m_pPath != nullptr) {
    m_pPath->Pause();
  }
}

void CSndPlaybackInstance::ResumeWithFade(const SndFadeRequest& fade, bool masterResume) {
  if (!masterResume && m_pauseCount > 1) {
    --m_pauseCount;
    return;
  }
  m_pauseCount = 0;
  // Under the threshold in the middle of a pause fade, the voice pauses itself at the end
  // of its buffer; the instance counts itself paused only when the fade ends. A resume
  // in between must reach the voice all the same, or it stays paused, silent, deaf to
  // a later stop, and holds its playing ID for ever. A voice still playing ignores it.
  const bool voiceMayHavePaused = !IsPaused() && !IsStopRequested() && (m_voiceState & kVoiceExists) != 0 &&
                                  m_pPauseFade != nullptr && (m_transitionFlags & kPauseFadeIsPause) != 0;
  Resume();
  if (voiceMayHavePaused) {
    SendCommand(static_cast<uint32_t>(SndVoiceCommand::Resume));
  }
  if (fade.timeMs == 0) {
    if (m_pPauseFade != nullptr && g_pTransitionManager != nullptr) {
      g_pTransitionManager->ChangeParameter(m_pPauseFade, kSndFadeResume, 0.0f, 0, kCutCurve,
                                            SndValueMeaning::Default);
      m_transitionFlags = static_cast<uint8_t>(m_transitionFlags & ~kPauseFadeIsPause);
    } else {
      m_pauseRatio = 1.0f;
      ComputeEffectiveVolumes();
    }
    return;
  }
  if (m_pPauseFade != nullptr && g_pTransitionManager != nullptr) {
    g_pTransitionManager->ChangeParameter(m_pPauseFade, kSndFadeResume, 0.0f, fade.timeMs, fade.curve,
                                          SndValueMeaning::Default);
    m_transitionFlags = static_cast<uint8_t>(m_transitionFlags & ~kPauseFadeIsPause);
    return;
  }
  m_pPauseFade = StartFade(kSndFadeResume, RatioToDb(m_pauseRatio), 0.0f, fade);
  if (m_pPauseFade != nullptr) {
    m_transitionFlags = static_cast<uint8_t>(m_transitionFlags & ~kPauseFadeIsPause);
    FadeStarted(kSndFadeResume, fade.timeMs);
  } else {
    TransitionUpdate(kSndFadeResume, 0.0f, true);
  }
}

void CSndPlaybackInstance::Resume() {
  if (IsStopRequested() || !IsPaused()) {
    return;
  }
  if (m_pPath != nullptr) {
    m_pPath->Resume();
  }
  m_flagsB = static_cast<uint8_t>(m_flagsB & ~kPaused);
  SendCommand(static_cast<uint32_t>(SndVoiceCommand::Resume));
  if (m_pFade != nullptr && g_pTransitionManager != nullptr) {
    g_pTransitionManager->Resume(m_pFade);
  }
}
