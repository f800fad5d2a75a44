/*
 * Keeps what one tree of music contexts shares and lays stingers over its music. Trigger looks up
 * the stinger in the playing segment, prepares a context for it and records when it starts;
 * ProcessFrame ages the records ahead of the top context, and this ageing starts, runs and ends
 * the stingers. Record times count from the start of the next frame, so they shrink by one frame
 * length per ageing. A record owns one reference on its context, given back when the stinger ends
 * or is dropped.
 */
#include "sound/music/engine/CSndMusicRoot.h"

#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/music/engine/CSndMusicCtx.h"

#include <algorithm>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/engine/CSndScheduledItem.h"
#include "sound/music/engine/CSndSegmentCtx.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/SndMusicTime.h"

SNDRESULT CSndMusicRoot::Init(const SndPlaybackInstanceUserParams& userParams, CSndRegisteredObj* gameObj) {
  m_userParams = userParams;
  if (m_userParams.pExternalSources != nullptr) {
    m_userParams.pExternalSources->AddRef();
  }
  m_pGameObj = gameObj;
  if (m_pGameObj != nullptr) {
    m_pGameObj->AddRef();
  }
  if (g_pStateMgr != nullptr) {
    if (g_pStateMgr->RegisterTrigger(this, m_pGameObj) != SND_Success) {
      // A refusal keeps the references already taken; Term gives them back, and skips the
      // unregistering because the flag is still false.
      return SND_Fail;
    }
    m_triggersRegistered = true;
  }
  return SND_Success;
}

void CSndMusicRoot::Term() {
  // Stingers go first, while the game object and sources handed to their contexts are still
  // referenced here.
  FlushStingers();
  m_stingers.Term();
  if (m_triggersRegistered && g_pStateMgr != nullptr) {
    g_pStateMgr->UnregisterTrigger(this);
  }
  m_triggersRegistered = false;
  if (m_userParams.pExternalSources != nullptr) {
    m_userParams.pExternalSources->Release();
    m_userParams.pExternalSources = nullptr;
  }
  if (m_pGameObj != nullptr) {
    m_pGameObj->Release();
    m_pGameObj = nullptr;
  }
}

void CSndMusicRoot::ProcessFrame() {
  m_topCtx.AddRef();
  if (!m_topCtx.IsPlaying()) {
    FlushStingers();
  } else if (!m_topCtx.IsPaused()) {
    AgeStingers();
    m_topCtx.ProcessFrame(kSndMusicFrameSamples);
  }
  // This may be the last reference, and the root can go with its context: no member may be touched
  // after it.
  m_topCtx.Release();
}

int32_t CSndMusicRoot::GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item) {
  return m_topCtx.GetDelayedStateChange(stateGroupID, item);
}

// ---- stingers ------------------------------------------------------------------------------------

CSndScheduledItem* CSndMusicRoot::CurrentItem(CSndScheduledItem** next) const {
  *next = nullptr;
  CSndSegmentChain* const chain = m_topCtx.GetChain();
  if (chain == nullptr) {
    return nullptr;
  }
  CSndScheduledItem* const current = chain->PlayingItem();
  if (current != nullptr) {
    *next = CSndSegmentChain::NextWithSegment(*current);
  }
  return current;
}

void CSndMusicRoot::Trigger(uint32_t triggerID) {
  CSndScheduledItem* nextItem = nullptr;
  CSndScheduledItem* const item = CurrentItem(&nextItem);
  if (item == nullptr) {
    return;
  }
  const CSndSegmentCtx& playing = *item->GetSegment();
  SndPoolArray<SndMusicStinger> stingers;
  static_cast<void>(playing.GetSegment().GetStingers(stingers));
  const SndMusicStinger* found = nullptr;
  // No early exit: of several entries for one trigger the last counts.
  for (const SndMusicStinger& stinger : stingers) {
    if (stinger.triggerID == triggerID) {
      found = &stinger;
    }
  }
  if (found == nullptr) {
    return;
  }
  // The entry is copied out because found points into the array that Term gives up.
  const SndMusicStinger stinger = *found;
  stingers.Term();
  for (const Stinger& scheduled : m_stingers) {
    if (scheduled.triggerID == triggerID && (scheduled.dontRepeat > 0 || scheduled.startIn >= 0)) {
      return; // scheduled, or too soon to repeat
    }
  }
  CSndMusicSegment* segment = nullptr;
  if (stinger.segmentID != 0) {
    CSndIndexable* const node =
        g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(stinger.segmentID);
    // A node that is no music segment gives its reference back and the trigger goes on without
    // sound, as with ID 0: the record still runs its don't-repeat time.
    segment = dynamic_cast<CSndMusicSegment*>(static_cast<CSndParameterNodeBase*>(node));
    if (segment == nullptr && node != nullptr) {
      node->Release();
    }
  }
  CSndSegmentCtx* context = nullptr;
  int32_t lead = 0; // samples the stinger plays before its sync point
  if (segment != nullptr) {
    context = SndNew<CSndSegmentCtx>(g_DefaultPoolId, *segment, &m_topCtx);
    segment->Release(); // the context holds it
    if (context == nullptr) {
      return;
    }
    if (context->Init(m_pGameObj, m_userParams) != SND_Success) {
      context->Release();
      return;
    }
    // Prepared from the start of its pre-entry, so that the entry cue lands on the sync point: an
    // entry cue of 2000 and a Prepare result of 500 make a lead of 2500.
    const int32_t entry = segment->EntryCuePos();
    lead = SndMusicAdd(context->Prepare(-entry, true), entry);
  }
  // The sync point in the playing segment, from where the stinger could start at the
  // earliest; then, looking one ahead, in the next.
  int32_t delay = 0;
  bool placed = false;
  const int32_t position = playing.GetPosition();
  int32_t point = 0;
  // A point nearer than the lead cannot be met. From position 10000 with lead 2500 the search
  // begins at 12500; a point at 16000 gives a delay of 6000 and a start in 3500.
  if (playing.GetSegment().GetExitSyncPos(SndMusicAdd(position, lead), stinger.syncType, false, point) ==
      SND_Success) {
    delay = SndMusicAdd(point, -int64_t{position});
    placed = true;
  } else if (stinger.segmentsLookAhead == 1 && nextItem != nullptr) {
    const CSndSegmentCtx& next = *nextItem->GetSegment();
    const int32_t sync = nextItem->GetTimeToSync();
    // Where the next segment will be once the lead has passed: lead 2500, sync in 1000 and entry
    // offset 0 give 1500. A point at 4000 is then 5000 samples away.
    const int32_t from = SndMusicAdd(SndMusicAdd(lead, -int64_t{sync}), nextItem->GetEntryOffset());
    if (next.GetSegment().GetExitSyncPos(std::max(from, nextItem->GetEntryOffset()), stinger.syncType, false,
                                         point) == SND_Success) {
      delay = SndMusicAdd(sync, SndMusicAdd(point, -int64_t{nextItem->GetEntryOffset()}));
      placed = true;
    }
  }
  if (!placed) {
    if (context != nullptr) {
      context->Release();
    }
    return;
  }
  // A start below 0 would never fall in the window AgeStingers tests.
  const int32_t start = std::max(SndMusicAdd(delay, -int64_t{lead}), 0);
  // The don't-repeat time runs from the start, not from the trigger: 48000 samples of it and a
  // start in 3500 store 51500.
  const Stinger record{
      triggerID, SndMusicAdd(SndMusicWholeMsToSamples(stinger.dontRepeatMs, SndMusicSampleRate()), start),
      start, context, false};
  if (!m_stingers.Append(record)) {
    if (context != nullptr) {
      context->Release();
    }
  }
}

void CSndMusicRoot::RescheduleAfter(CSndScheduledItem& item, int32_t time) {
  // Turns a time relative to the item's sync point into one from the next frame: sync in 3000 and
  // time 500 keep stingers that start up to 3500.
  DropStingersAfter(SndMusicAdd(item.GetTimeToSync(), time));
  item.RescheduleAfter(time);
}

void CSndMusicRoot::DropStingersAfter(int32_t fromNow) {
  for (uint32_t i = 0; i < m_stingers.Count();) {
    const Stinger stinger = m_stingers[i];
    if (stinger.started || stinger.startIn <= fromNow) {
      ++i;
      continue;
    }
    m_stingers.EraseSwap(i);
    if (stinger.context != nullptr) {
      stinger.context->Release();
    }
  }
}

void CSndMusicRoot::AgeStingers() {
  const auto frame = static_cast<int32_t>(kSndMusicFrameSamples);
  for (uint32_t i = 0; i < m_stingers.Count();) {
    Stinger& stinger = m_stingers[i];
    if (stinger.context != nullptr) {
      CSndSegmentCtx& context = *stinger.context;
      // With a frame of 1024 and 700 left, the stinger starts at sample 700 and has 324 samples of
      // this frame.
      if (!stinger.started && stinger.startIn >= 0 && stinger.startIn < frame) {
        stinger.started = true;
        context.HoldUntilEnd();
        context.AddRef(); // the hold's own reference: the record keeps its one
        static_cast<void>(context._Play(SndMusicCtxFade{}, static_cast<uint32_t>(stinger.startIn)));
        context.ProcessFrameFrom(static_cast<uint32_t>(stinger.startIn));
      } else if (stinger.started && context.IsPlaying()) {
        context.ProcessFrame(kSndMusicFrameSamples);
      }
      if (stinger.started && !context.IsPlaying()) {
        // A stinger that ended, or did not get to play, leaves its record behind until the
        // don't-repeat time has run out.
        stinger.context = nullptr;
        context.Release();
      }
    }
    // Both saturate: a long don't-repeat time or a far start never wraps into a short one.
    stinger.startIn = SndMusicAdd(stinger.startIn, -int64_t{frame});
    stinger.dontRepeat = SndMusicAdd(stinger.dontRepeat, -int64_t{frame});
    if (stinger.context == nullptr && stinger.startIn < 0 && stinger.dontRepeat < 0) {
      m_stingers.EraseSwap(i);
      continue;
    }
    ++i;
  }
}

void CSndMusicRoot::FlushStingers() {
  for (const Stinger& stinger : m_stingers) {
    if (stinger.context != nullptr) {
      // The stop may drop the hold's reference; this one keeps the context valid until the two
      // releases below return it and the record's.
      stinger.context->AddRef();
      if (stinger.started) {
        stinger.context->OnStopped(-1);
      }
      stinger.context->Release();
      stinger.context->Release();
    }
  }
  while (m_stingers.Count() != 0) {
    m_stingers.EraseSwap(m_stingers.Count() - 1);
  }
}
