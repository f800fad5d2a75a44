/*
 * Drives a source's stream and reports its voice's state to the playing instance, the position
 * repository and the playing manager. MarkReady sets the started flag that NotifySourceDuration
 * depends on for a real duration.
 */
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"

#include <cmath>

#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

void CSndVPLSrcNode::Stop(uint32_t reason) {
  m_pInstance->NotifyDestroyed(reason);
  StopStream();
}

void CSndVPLSrcNode::Start() {
  m_pInstance->ClearVoiceState();
}

void CSndVPLSrcNode::Pause() {
  m_pInstance->NotifyVoicePaused();
  // Rate 0 holds the reported position still until Resume sets a rate again.
  if (g_pPositionRepository != nullptr) {
    g_pPositionRepository->SetRate(m_pInstance->GetPlayingID(), 0.0f);
  }
}

void CSndVPLSrcNode::Resume(float rate) {
  m_pInstance->NotifyVoiceResumed();
  if (g_pPositionRepository != nullptr) {
    g_pPositionRepository->SetRate(m_pInstance->GetPlayingID(), rate);
  }
}

SNDRESULT CSndVPLSrcNode::MarkReady() {
  if (IsStarted()) {
    return SND_Success;
  }
  const SNDRESULT result = StartStream();
  // Set only on success, so a start that failed or was not ready is tried again at the next call.
  if (result == SND_Success) {
    m_state |= kStarted;
  }
  return result;
}

void CSndVPLSrcNode::NotifySourceDuration() {
  // A source not yet started reports 0. The estimate divides by the pitch ratio: 10 at 1200 cents
  // gives 5, at -1200 cents 20.
  const double duration = IsStarted() ? GetDuration() : 0.0;
  constexpr float kOneOverCents = 1.0f / 1200.0f;
  const double estimated =
      duration / std::pow(2.0, static_cast<double>(m_pInstance->GetEffectivePitch() * kOneOverCents));
  // The instance hears of its voice's start, with the estimate, through the upper
  // renderer's commands after the buffer.
  m_pInstance->NotifyVoiceStarted(static_cast<float>(estimated));
  if (g_pPlayingMgr != nullptr) {
    g_pPlayingMgr->NotifyDuration(m_pInstance->GetPlayingID(), static_cast<float>(duration),
                                  static_cast<float>(estimated), m_pInstance->GetSoundID());
  }
}

SNDRESULT CSndVPLSrcNode::Seek() {
  if ((m_pInstance->GetSeekFlags() & kSndSeekPending) == 0) {
    return SND_Success;
  }
  return ChangeSourcePosition();
}
