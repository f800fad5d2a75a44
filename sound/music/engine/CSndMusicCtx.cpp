/*
 * Runs the fades, pauses and reference counts of a tree of music contexts. A play, stop, pause or
 * resume either starts a transition, redirects the one already running, or sets the level at once.
 * The transition manager answers through TransitionUpdate, which stores the new ratio, sends the
 * level down the tree and, on the last step of a stop or pause, calls OnStopped or OnPaused. Fade
 * and pause have separate ratios and transitions, so they can overlap. Children hold a reference
 * on their parent, so a parent outlives those connected to it.
 */
#include "sound/music/engine/CSndMusicCtx.h"

#include <algorithm>

#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/engine/CSndScheduledItem.h"
#include "sound/music/engine/CSndSegmentCtx.h"
#include "sound/music/nodes/SndMusicTime.h"

namespace {

constexpr float kFloorDb = -96.3f;
constexpr float kInvFloor = 0.010384216f; // 1 / 96.3

// Maps decibels linearly onto 0 to 1, not as amplitude: 0 dB gives 1, -48.15 dB gives 0.5, and
// -96.3 dB or less gives 0.
float DbToRatio(float db) {
  const float ratio = (db + 96.3f) * kInvFloor;
  return ratio > 0.0f ? std::min(ratio, 1.0f) : 0.0f;
}

} // namespace

void CSndChildCtx::Connect(CSndMusicCtx& parent) {
  m_pParent = &parent;
  parent.AddChild(*this);
  parent.AddRef();
}

void CSndChildCtx::Disconnect() {
  CSndMusicCtx* const parent = m_pParent;
  if (parent == nullptr) {
    return;
  }
  parent->RemoveChild(*this);
  // Cleared before the release, which may destroy the parent if this child held its last
  // reference.
  m_pParent = nullptr;
  parent->Release();
}

CSndMusicCtx::CSndMusicCtx(CSndMusicCtx* parent) : m_pParentCtx(parent) {}

CSndMusicCtx::~CSndMusicCtx() {
  LeaveTransitions();
}

SNDRESULT CSndMusicCtx::Init(CSndRegisteredObj* gameObj, const SndPlaybackInstanceUserParams& userParams) {
  if (m_pParentCtx != nullptr) {
    m_pMusicRoot = m_pParentCtx->GetMusicRoot();
    Connect(*m_pParentCtx);
    return SND_Success;
  }
  CSndMusicRenderer* const renderer = CSndMusicRenderer::Get();
  return renderer != nullptr ? renderer->AddTopLevelContext(*this, userParams, gameObj) : SND_Fail;
}

void CSndMusicCtx::Release() {
  // A release that arrives with the count already at zero is ignored, so the count cannot wrap.
  if (m_refCount == 0 || --m_refCount != 0) {
    return;
  }
  if (m_pParentCtx == nullptr) {
    if (CSndMusicRenderer* const renderer = CSndMusicRenderer::Get()) {
      static_cast<void>(renderer->RemoveTopLevelContext(*this));
    }
  } else {
    // The context leaves its parent before its memory goes, so the parent's list never points at a
    // freed child. This also drops the reference on the parent, which can end the parent in turn.
    Disconnect();
  }
  SndDelete(g_DefaultPoolId, this);
}

// ---- fades -----------------------------------------------------------------------------------

CSndTransition* CSndMusicCtx::StartTransition(uint32_t target, float fromDb, float toDb,
                                              const SndMusicCtxFade& fade) {
  // Callers take null to mean that no fade will run, and set the final level themselves. They come
  // here only with a time of at least 1 ms, so the cast to unsigned below keeps its value.
  if (g_pTransitionManager == nullptr) {
    return nullptr;
  }
  const SndTransitionParameters parameters{
      this, target, fromDb, toDb, static_cast<uint32_t>(fade.timeMs), fade.curve, true};
  return g_pTransitionManager->AddTransitionToList(parameters, true, SndTransitionList::Fades);
}

void CSndMusicCtx::LeaveTransitions() {
  for (CSndTransition** transition : {&m_pFade, &m_pPauseFade}) {
    if (*transition != nullptr && g_pTransitionManager != nullptr) {
      static_cast<void>(g_pTransitionManager->RemoveTransitionUser(*transition, this));
    }
    *transition = nullptr;
  }
}

void CSndMusicCtx::PassLevelDown() {
  // One entry per context: its fade and its pause together, so that neither undoes the
  // other.
  SetPBIFade(this, GetLevel());
}

SNDRESULT CSndMusicCtx::_Play(const SndMusicCtxFade& fade, uint32_t startOffset) {
  m_flags |= kPlaying;
  // A running fade, perhaps a fade-out, is turned towards full level instead of being restarted
  // from silence.
  if (m_pFade != nullptr) {
    g_pTransitionManager->ChangeParameter(m_pFade, kTargetPlay, 0.0f,
                                          static_cast<uint32_t>(std::max(fade.timeMs, 0)), fade.curve,
                                          SndValueMeaning::Absolute);
  } else {
    BeginPlayFade(fade);
  }
  // Remembered so that ShiftPlayFade can begin the same fade again at another offset.
  m_playFade = fade;
  OnPlayed(startOffset);
  return SND_Success;
}

void CSndMusicCtx::BeginPlayFade(const SndMusicCtxFade& fade) {
  if (fade.timeMs > 0 && fade.offset >= static_cast<int32_t>(kSndMusicFrameSamples)) {
    m_delayedFade = fade;
    // The frame in which it starts playing counts as the first.
    m_fadeDelayFrames = static_cast<uint32_t>(fade.offset) / kSndMusicFrameSamples + 1;
    m_fadeRatio = 0.0f;
    PassLevelDown();
  } else if (fade.timeMs > 0) {
    m_pFade = StartTransition(kTargetPlay, kFloorDb, 0.0f, fade);
    // Silent until the first TransitionUpdate. Without a transition no update would come, so the
    // level goes straight to full.
    m_fadeRatio = m_pFade != nullptr ? 0.0f : 1.0f;
    PassLevelDown();
  }
}

void CSndMusicCtx::ShiftPlayFade(int32_t samples) {
  if (samples == 0 || m_playFade.timeMs <= 0 || !IsPlaying()) {
    return;
  }
  // Both forms a fade-in can take, a running transition or a waiting countdown, are dropped before
  // it begins again from silence.
  if (m_pFade != nullptr && g_pTransitionManager != nullptr) {
    static_cast<void>(g_pTransitionManager->RemoveTransitionUser(m_pFade, this));
  }
  m_pFade = nullptr;
  m_fadeDelayFrames = 0;
  // The shifted offset becomes the base for the next shift. An offset of 3000 moved by -5000 is
  // held at 0.
  m_playFade.offset = std::max(SndMusicAdd(m_playFade.offset, int64_t{samples}), 0);
  BeginPlayFade(m_playFade);
}

void CSndMusicCtx::StepDelayedFade() {
  // Zero means that no fade waits, so it is tested before the decrement, which would otherwise
  // wrap.
  if (m_fadeDelayFrames == 0 || --m_fadeDelayFrames != 0) {
    return;
  }
  m_pFade = StartTransition(kTargetPlay, kFloorDb, 0.0f, m_delayedFade);
  if (m_pFade == nullptr) {
    m_fadeRatio = 1.0f;
    PassLevelDown();
  }
}

SNDRESULT CSndMusicCtx::_Stop(const SndMusicCtxFade& fade, int32_t frameOffset) {
  // A fade-in still waiting to begin is given up: the stop starts from where the level is.
  m_fadeDelayFrames = 0;
  // With a transition in place the stop completes in TransitionUpdate, even for a time of 0, and
  // `frameOffset` goes unused.
  if (m_pFade != nullptr) {
    g_pTransitionManager->ChangeParameter(m_pFade, kTargetStop, kFloorDb,
                                          static_cast<uint32_t>(std::max(fade.timeMs, 0)), fade.curve,
                                          SndValueMeaning::Absolute);
    return SND_Success;
  }
  if (fade.timeMs < 1) {
    OnStopped(frameOffset);
    return SND_Success;
  }
  // The inverse of DbToRatio, so the fade starts at the present level: a ratio of 0.5 gives 48.15
  // - 96.3 = -48.15 dB.
  m_pFade = StartTransition(kTargetStop, m_fadeRatio * 96.3f - 96.3f, kFloorDb, fade);
  if (m_pFade == nullptr) {
    m_fadeRatio = 0.0f;
    PassLevelDown();
    OnStopped(frameOffset);
  }
  return SND_Success;
}

SNDRESULT CSndMusicCtx::_Pause(const SndMusicCtxFade& fade) {
  ++m_pauseCount;
  if (m_pPauseFade != nullptr) {
    g_pTransitionManager->ChangeParameter(m_pPauseFade, kTargetPause, kFloorDb,
                                          static_cast<uint32_t>(std::max(fade.timeMs, 0)), fade.curve,
                                          SndValueMeaning::Absolute);
    return SND_Success;
  }
  if (fade.timeMs >= 1) {
    m_pPauseFade = StartTransition(kTargetPause, m_pauseRatio * 96.3f - 96.3f, kFloorDb, fade);
  }
  // Reached with null both when no fade was asked for and when none could be started; either way
  // the pause takes effect now. Otherwise OnPaused waits for the fade's last step.
  if (m_pPauseFade == nullptr) {
    m_pauseRatio = 0.0f;
    PassLevelDown();
    OnPaused();
  }
  return SND_Success;
}

SNDRESULT CSndMusicCtx::_Resume(const SndMusicCtxFade& fade, bool masterResume) {
  // After three pauses, two plain resumes bring the count to 1 and the third one resumes.
  if (!masterResume && m_pauseCount > 1) {
    --m_pauseCount;
    return SND_Success;
  }
  m_pauseCount = 0;
  if (m_pPauseFade != nullptr) {
    g_pTransitionManager->ChangeParameter(m_pPauseFade, kTargetResume, 0.0f,
                                          static_cast<uint32_t>(std::max(fade.timeMs, 0)), fade.curve,
                                          SndValueMeaning::Absolute);
  } else if (fade.timeMs < 1) {
    m_pauseRatio = 1.0f;
    PassLevelDown();
  } else {
    m_pPauseFade = StartTransition(kTargetResume, m_pauseRatio * 96.3f - 96.3f, 0.0f, fade);
    if (m_pPauseFade == nullptr) {
      m_pauseRatio = 1.0f;
      PassLevelDown();
    }
  }
  // Children resume at the start of the fade, not at its end, so that they run while the level
  // rises.
  OnResumed();
  return SND_Success;
}

void CSndMusicCtx::TransitionUpdate(uint32_t target, float value, bool lastStep) {
  const float ratio = DbToRatio(value);
  const bool fade = target == kTargetPlay || target == kTargetStop;
  (fade ? m_fadeRatio : m_pauseRatio) = ratio;
  AddRef(); // what follows may end the context's last other holder
  PassLevelDown();
  if (lastStep) {
    if (fade) {
      // Forgotten before OnStopped, so that a play or stop made from there starts afresh instead
      // of redirecting a finished transition.
      m_pFade = nullptr;
      if (target == kTargetStop) {
        OnStopped(-1);
      }
    } else {
      m_pPauseFade = nullptr;
      if (target == kTargetPause) {
        OnPaused();
      }
    }
  }
  Release();
}

// ---- the tree ----------------------------------------------------------------------------------

void CSndMusicCtx::OnPlayed(uint32_t startOffset) {
  for (CSndChildCtx* child = m_pFirstChild; child != nullptr;) {
    // Read before the call, because RemoveChild clears the sibling link of a child that leaves the
    // list meanwhile.
    CSndChildCtx* const next = child->GetNextSibling();
    child->OnPlayed(startOffset);
    child = next;
  }
}

void CSndMusicCtx::OnStopped(int32_t frameOffset) {
  // Children that leave release this context, which must last until its flag is cleared below.
  AddRef();
  // A child may leave the list while it stops; each is held until all are told.
  // Clips are not counted: one that ends at once is gone, and is not held.
  CSndMusicCtx* held[64];
  uint32_t numHeld = 0;
  for (CSndChildCtx* child = m_pFirstChild; child != nullptr;) {
    CSndChildCtx* const next = child->GetNextSibling();
    auto* const context = dynamic_cast<CSndMusicCtx*>(child);
    if (context != nullptr) {
      context->AddRef();
    }
    child->OnStopped(frameOffset);
    if (context != nullptr) {
      // The array bounds how many are held to the end; past 64 contexts, each is released right
      // after its own stop.
      if (numHeld < 64) {
        held[numHeld++] = context;
      } else {
        context->Release();
      }
    }
    child = next;
  }
  for (uint32_t i = 0; i < numHeld; ++i) {
    held[i]->Release();
  }
  m_flags &= ~kPlaying;
  Release();
}

void CSndMusicCtx::OnPaused() {
  m_flags |= kPaused;
  for (CSndChildCtx* child = m_pFirstChild; child != nullptr;) {
    CSndChildCtx* const next = child->GetNextSibling();
    child->OnPaused();
    child = next;
  }
}

void CSndMusicCtx::OnResumed() {
  m_flags &= ~kPaused;
  for (CSndChildCtx* child = m_pFirstChild; child != nullptr;) {
    CSndChildCtx* const next = child->GetNextSibling();
    child->OnResumed();
    child = next;
  }
}

void CSndMusicCtx::SetPBIFade(const void* key, float ratio) {
  for (CSndChildCtx* child = m_pFirstChild; child != nullptr;) {
    CSndChildCtx* const next = child->GetNextSibling();
    // The key passes down unchanged, so the level stays tied to the context that set it, however
    // deep the child.
    child->SetPBIFade(key, ratio);
    child = next;
  }
}

SNDRESULT CSndMusicCtx::SeekTimeAbsolute(int32_t& /*positionMs*/, bool /*snapToMarker*/) {
  return SND_Fail;
}

SNDRESULT CSndMusicCtx::SeekPercent(float& /*fraction*/, bool /*snapToMarker*/) {
  return SND_Fail;
}

int32_t CSndMusicCtx::GetDelayedStateChange(uint32_t /*stateGroupID*/, CSndScheduledItem*& item) {
  item = nullptr;
  return kSndNoStateWait;
}

bool CSndMusicCtx::ScheduleStateChange(CSndScheduledItem* /*item*/, int32_t /*delay*/,
                                       SndPendingStateChange& /*change*/) {
  return false;
}

void CSndMusicCtx::AddChild(CSndChildCtx& child) {
  // New children go in at the head, so a walk already under way does not reach them.
  child.m_pNextSibling = m_pFirstChild;
  m_pFirstChild = &child;
}

void CSndMusicCtx::RemoveChild(CSndChildCtx& child) {
  // Walks the links rather than the children, so removing the first needs no special case. A child
  // not in the list changes nothing.
  for (CSndChildCtx** link = &m_pFirstChild; *link != nullptr; link = &(*link)->m_pNextSibling) {
    if (*link == &child) {
      *link = child.m_pNextSibling;
      child.m_pNextSibling = nullptr;
      return;
    }
  }
}

SNDRESULT CSndMusicCtx::GetPlayingSegmentInfo(SndSegmentInfo& info) {
  info = SndSegmentInfo{};
  const CSndSegmentChain* const chain = GetChain();
  const CSndScheduledItem* const item = chain != nullptr ? chain->PlayingItem() : nullptr;
  return item != nullptr ? item->GetSegment()->GetPlayingSegmentInfo(info) : SND_Success;
}
