/*
 * Plays one segment through a chain of two items: one holding the segment's context, and an empty
 * one marking its exit cue. AppendSegment builds the pair, ProcessFrame advances the chain and
 * stops the context once the chain has ended, and both seek calls reduce their argument to samples
 * from the entry cue, empty the chain and append again. The segment node is referenced from
 * construction to destruction.
 */
#include "sound/music/engine/CSndChainCtx.h"

#include <algorithm>
#include <cmath>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndSegmentCtx.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/SndMusicTime.h"

CSndChainCtx::CSndChainCtx(CSndMusicSegment& segment, CSndMusicCtx* parent)
    : CSndMusicCtx(parent), m_segment(segment) {
  m_segment.AddRef();
}

CSndChainCtx::~CSndChainCtx() {
  // The items go first, while the segment their contexts were made with is still referenced.
  m_chain.Clear();
  m_segment.Release();
}

SNDRESULT CSndChainCtx::Init(CSndRegisteredObj* gameObj, const SndPlaybackInstanceUserParams& userParams) {
  const SNDRESULT result = CSndMusicCtx::Init(gameObj, userParams);
  // Kept because AppendSegment needs both again for each segment context it makes, including those
  // made by a later seek.
  m_pGameObj = gameObj;
  m_userParams = userParams;
  return result;
}

CSndParameterNodeBase* CSndChainCtx::GetPlayingNode() const {
  return &m_segment;
}

SNDRESULT CSndChainCtx::AppendSegment(int32_t position, int32_t& lead) {
  lead = 0;
  if (position < 0) {
    // Nothing sounds before the segment's start: a position before it is its start.
    position = std::max(position, -m_segment.EntryCuePos());
  }
  // Positions count from the entry cue, so the last sample is bounded by active plus post-exit
  // duration. With 48000 and 6000, position 53999 still plays and 54000 fails.
  const int32_t end = SndMusicAdd(m_segment.ActiveDuration(), m_segment.PostExitDuration());
  if (position >= end) {
    return SND_Fail;
  }
  CSndSegmentCtx* const context = SndNew<CSndSegmentCtx>(g_DefaultPoolId, m_segment, this);
  if (context == nullptr) {
    return SND_Fail;
  }
  if (context->Init(m_pGameObj, m_userParams) != SND_Success) {
    context->Release();
    return SND_Fail;
  }
  auto* const item = SndNew<CSndScheduledItem>(g_DefaultPoolId, m_segment.GetID(), context);
  context->Release(); // the item holds it now
  // Both items are made before the chain is touched, so a failed allocation leaves the chain as it
  // was.
  auto* const exit =
      item != nullptr ? SndNew<CSndScheduledItem>(g_DefaultPoolId, 0xFFFFFFFFu, nullptr) : nullptr;
  if (exit == nullptr) {
    if (item != nullptr) {
      SndDelete(g_DefaultPoolId, item);
    }
    return SND_Fail;
  }
  lead = item->PrepareFrom(position);
  // Both relative to the sync point, where `position` sounds.
  item->SetStop(SndMusicAdd(end, -int64_t{position}), SndMusicCtxFade{});
  // Items already there (their segments stopped by a seek) keep their place before it.
  if (m_chain.pTail != nullptr && m_chain.pTail->GetSegment() == nullptr) {
    // A tail without a segment is the exit marker of an earlier append. It goes, so that the new
    // segment takes its place and brings its own marker.
    m_chain.Remove(*m_chain.pTail);
  }
  m_chain.Append(*item);
  // With an active duration of 48000 and position 12000, the exit marker falls 36000 samples after
  // the item's sync point. A position inside the post-exit puts it before that point.
  exit->SetTimeToSync(
      SndMusicAdd(item->GetTimeToSync(), SndMusicAdd(m_segment.ActiveDuration(), -int64_t{position})));
  m_chain.Append(*exit);
  return SND_Success;
}

void CSndChainCtx::ProcessFrame(uint32_t frameLength) {
  // OnStopped may give up the reference that keeps a top-level context alive, so one is held until
  // the frame is done.
  AddRef();
  StepDelayedFade();
  m_chain.ProcessFrame(frameLength, *this);
  if (IsPlaying() && m_chain.HasEnded()) {
    OnStopped(-1);
  }
  Release();
}

void CSndChainCtx::OnStopped(int32_t frameOffset) {
  AddRef();
  CSndMusicCtx::OnStopped(frameOffset);
  m_chain.Clear();
  // The flag stands for one reference. It is cleared before the release so that a second OnStopped
  // cannot give the same reference back twice.
  if (m_heldUntilEnd) {
    m_heldUntilEnd = false;
    Release();
  }
  Release();
}

SNDRESULT CSndChainCtx::Seek(int32_t position) {
  // What plays stops now; the segment is placed again from the position.
  for (CSndScheduledItem* item = m_chain.pHead; item != nullptr; item = item->pNext) {
    if (CSndSegmentCtx* const segment = item->GetSegment()) {
      segment->AddRef();
      static_cast<void>(segment->_Stop(SndMusicCtxFade{}, -1));
      segment->Release();
    }
  }
  m_chain.Clear();
  int32_t lead = 0;
  return AppendSegment(position, lead);
}

SNDRESULT CSndChainCtx::SeekTimeAbsolute(int32_t& positionMs, bool snapToMarker) {
  const uint32_t rate = SndMusicSampleRate();
  int32_t position = SndMusicWholeMsToSamples(positionMs, rate);
  if (snapToMarker) {
    position = m_segment.GetNearestMarkerPos(position);
    // Reports the marker actually chosen: sample 24000 at a rate of 48000 becomes 500 ms. It is
    // written before the seek, whatever the seek returns.
    positionMs = static_cast<int32_t>(std::lround(position * 1000.0 / rate));
  }
  return Seek(position);
}

SNDRESULT CSndChainCtx::SeekPercent(float& fraction, bool snapToMarker) {
  const int32_t active = m_segment.ActiveDuration();
  // The fraction is of the active duration alone: 0.25 of 48000 gives 12000. A negative one lands
  // before the entry cue, one above 1 in the post-exit.
  int32_t position = static_cast<int32_t>(std::lround(static_cast<double>(active) * fraction));
  if (snapToMarker) {
    position = m_segment.GetNearestMarkerPos(position);
    fraction = active > 0 ? static_cast<float>(position) / static_cast<float>(active) : 0.0f;
  }
  return Seek(position);
}

// ---- held state changes -------------------------------------------------------------------------

int32_t CSndChainCtx::GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item) {
  return m_chain.GetDelayedStateChange(stateGroupID, item);
}

bool CSndChainCtx::ScheduleStateChange(CSndScheduledItem* item, int32_t delay,
                                       SndPendingStateChange& change) {
  return CSndSegmentChain::ScheduleStateChange(item, delay, change);
}
