/*
 * Places music segments on a timeline counted in samples and runs them frame by frame. An item
 * keeps the distance from the frame's start to its sync point; start, stop and held state changes
 * are stored relative to that point, so that they move with it. Prepare or PrepareFrom sets the
 * lead before the point, and ProcessFrame then starts, runs and stops the segment. The chain links
 * and owns the items, tells the music context which one becomes current and deletes those that
 * ended. State changes wait on an item until due, or go back to the renderer when it goes.
 */
#include "sound/music/engine/CSndScheduledItem.h"

#include <algorithm>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/engine/CSndMusicCtx.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/engine/CSndSegmentCtx.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/SndMusicTime.h"

CSndScheduledItem::CSndScheduledItem(uint32_t ownerKey, CSndSegmentCtx* segment)
    : m_ownerKey(ownerKey), m_pSegment(segment) {
  if (m_pSegment != nullptr) {
    m_pSegment->AddRef();
    m_pSegment->SetOwner(this);
  }
}

CSndScheduledItem::~CSndScheduledItem() {
  // Changes held here that never came to their point are placed again, or applied.
  RescheduleAfter(INT32_MIN);
  m_actions.Term();
  if (m_pSegment != nullptr) {
    // The context may have other holders and outlive the item; it would then report its end to a
    // destroyed owner.
    m_pSegment->SetOwner(nullptr);
    m_pSegment->Release();
  }
}

// The lead counts from where the segment begins to run up to the entry position. With the entry
// cue at 4800, entry position 0, no fade, pre-entry allowed and 1000 samples of look-ahead, start
// is -4800, the segment returns 1000 and the lead is 1000 + 0 + 4800 = 5800.
int32_t CSndScheduledItem::Prepare(int32_t entryPosition, const SndMusicCtxFade& fadeIn, bool allowPreEntry) {
  m_entryOffset = entryPosition;
  if (m_pSegment == nullptr) {
    return 0;
  }
  int32_t start = entryPosition;
  if (fadeIn.timeMs >= 1) {
    start = SndMusicAdd(entryPosition, fadeIn.offset);
  } else if (allowPreEntry) {
    start = SndMusicAdd(entryPosition, -int64_t{m_pSegment->GetSegment().EntryCuePos()});
  }
  const int32_t ahead = m_pSegment->Prepare(start, allowPreEntry);
  const int32_t lead = std::max(SndMusicAdd(SndMusicAdd(ahead, entryPosition), -int64_t{start}), 0);
  // The two cancel out: unless the item is moved afterwards, its start falls on the first sample
  // of the next frame processed.
  m_playTime = -lead;
  m_timeToSync = lead;
  return lead;
}

int32_t CSndScheduledItem::PrepareFrom(int32_t position) {
  if (m_pSegment == nullptr) {
    m_entryOffset = position;
    return 0;
  }
  m_entryOffset = position;
  const int32_t lead = std::max(m_pSegment->Prepare(position, position < 0), 0);
  m_playTime = -lead;
  m_timeToSync = lead;
  return lead;
}

bool CSndScheduledItem::HasEnded() const {
  return m_pSegment != nullptr ? m_ended || m_startHeld : m_timeToSync < 0;
}

bool CSndScheduledItem::AddStateChange(int32_t time, SndPendingStateChange& change) {
  return m_actions.Append(Action{time, kActionStateChange, &change}, 5);
}

void CSndScheduledItem::RescheduleAfter(int32_t time) {
  CSndMusicRenderer* const renderer = CSndMusicRenderer::Get();
  for (uint32_t i = 0; i < m_actions.Count();) {
    const Action action = m_actions[i];
    if (action.kind != kActionStateChange || action.time <= time) {
      ++i;
      continue;
    }
    // Taken out before the renderer is called, since that call may place the change on an item
    // again. Another action now fills slot i, so i does not advance.
    m_actions.EraseSwap(i);
    if (renderer != nullptr) {
      renderer->RescheduleDelayedStateChange(*action.change);
    }
  }
}

void CSndScheduledItem::ProcessActions(int64_t frame) {
  CSndMusicRenderer* const renderer = CSndMusicRenderer::Get();
  for (uint32_t i = 0; i < m_actions.Count();) {
    const Action action = m_actions[i];
    // Counted from the frame's start: a point 1000 ahead with a change at -600 gives 400, due in a
    // frame of 512. Overdue changes pass as well.
    if (int64_t{m_timeToSync} + action.time >= frame) {
      ++i;
      continue;
    }
    m_actions.EraseSwap(i);
    if (renderer != nullptr) {
      renderer->PerformDelayedStateChange(*action.change);
    }
  }
}

void CSndScheduledItem::ProcessFrame(uint32_t frameLength) {
  const auto frame = static_cast<int64_t>(frameLength);
  ProcessActions(frame);
  if (m_pSegment != nullptr && !m_ended) {
    const int64_t playAt = int64_t{m_timeToSync} + m_playTime;
    bool processed = false;
    if (!m_started && playAt < frame) {
      // A start passed while held is never made up: starting late would put the segment
      // off its sync point. Once its start was missed the item counts as ended.
      if (m_holdCount > 0 || m_startHeld) {
        m_startHeld = true;
      } else {
        // Set whatever _Play returns, so that the start is tried once. With the point 1000 ahead
        // and a play time of -800 the segment starts at offset 200 and runs the rest of the frame;
        // an overdue start falls on offset 0.
        m_started = true;
        const auto offset = static_cast<uint32_t>(std::max<int64_t>(playAt, 0));
        static_cast<void>(m_pSegment->_Play(m_fadeIn, offset));
        m_pSegment->ProcessFrameFrom(offset);
        processed = true;
      }
    }
    if (!processed && m_started && m_pSegment->IsPlaying()) {
      m_pSegment->ProcessFrame(frameLength);
    }
    // With or without a fade the stop falls on its sample of the frame: without one the
    // segment's clips are cut there.
    const int64_t stopAt = int64_t{m_timeToSync} + m_stopTime;
    // Tested after the start, so that a segment can start and stop within one frame. The sum is 64
    // bits wide because the default stop time is INT32_MAX.
    if (m_started && !m_stopped && stopAt < frame) {
      m_stopped = true;
      static_cast<void>(m_pSegment->_Stop(m_fadeOut, static_cast<int32_t>(std::max<int64_t>(stopAt, 0))));
    }
  }
  m_timeToSync = SndMusicAdd(m_timeToSync, -frame);
}

// ---- the chain -------------------------------------------------------------------------------------

void CSndSegmentChain::Append(CSndScheduledItem& item) {
  // The chain owns the item from here on: Remove deletes it through the default pool, so it has to
  // come from there.
  item.pNext = nullptr;
  (pTail != nullptr ? pTail->pNext : pHead) = &item;
  pTail = &item;
  ++count;
}

void CSndSegmentChain::PushFront(CSndScheduledItem& item) {
  item.pNext = pHead;
  pHead = &item;
  if (pTail == nullptr) {
    pTail = &item;
  }
  ++count;
}

// Finds the start that lies furthest in the past and shifts every item by that much. With points
// at 0 and 2000 and play times of -3000 and -6000, the starts are 3000 and 4000 late; shifted by
// 4000 they fall at 1000 and 0.
bool CSndSegmentChain::PutLeadIn() {
  int64_t late = 0;
  for (const CSndScheduledItem* item = pHead; item != nullptr; item = item->pNext) {
    if (item->GetSegment() != nullptr) {
      late = std::max(late, -(int64_t{item->GetTimeToSync()} + item->GetPlayTime()));
    }
  }
  const auto shift = static_cast<int32_t>(std::min<int64_t>(late, INT32_MAX));
  for (CSndScheduledItem* item = pHead; item != nullptr; item = item->pNext) {
    item->SetTimeToSync(SndMusicAdd(item->GetTimeToSync(), shift));
  }
  auto* const leadIn = SndNew<CSndScheduledItem>(g_DefaultPoolId, 0xFFFFFFFFu, nullptr);
  if (leadIn == nullptr) {
    return false;
  }
  leadIn->lastItem = true;
  PushFront(*leadIn);
  return true;
}

void CSndSegmentChain::Remove(CSndScheduledItem& item) {
  CSndScheduledItem* previous = nullptr;
  for (CSndScheduledItem* at = pHead; at != nullptr; previous = at, at = at->pNext) {
    if (at != &item) {
      continue;
    }
    (previous != nullptr ? previous->pNext : pHead) = item.pNext;
    if (pTail == &item) {
      pTail = previous;
    }
    if (pCurrent == &item) {
      pCurrent = nullptr;
    }
    --count;
    // Unlinked first, because the destructor gives held changes back to the renderer, and a search
    // of the chain for a new place must not find this item.
    SndDelete(g_DefaultPoolId, &item);
    return;
  }
}

void CSndSegmentChain::Clear() {
  while (pHead != nullptr) {
    Remove(*pHead);
  }
}

void CSndSegmentChain::ProcessFrame(uint32_t frameLength, CSndMusicCtx& owner) {
  uint32_t walked = 0;
  for (CSndScheduledItem* item = pHead; item != nullptr; item = item->pNext) {
    // The next link is read after the owner was told, so items it appends are walked in this same
    // frame; the limit bounds that.
    if (walked++ == kMaxItemsPerFrame) {
      owner.OnPlaylistEnds();
      break;
    }
    // Read before the item's own frame moves it. With 512 samples a point at 511 belongs to this
    // frame, one at 512 to the next.
    const int32_t sync = item->GetTimeToSync();
    if (sync >= 0 && sync < static_cast<int32_t>(frameLength)) {
      pCurrent = item;
      owner.OnItemCurrent(*item);
    }
    item->ProcessFrame(frameLength);
  }
  for (CSndScheduledItem* item = pHead; item != nullptr;) {
    CSndScheduledItem* const next = item->pNext;
    if (item->HasEnded() && item != pCurrent && item != pTail) {
      Remove(*item);
    }
    item = next;
  }
}

CSndScheduledItem* CSndSegmentChain::PlayingItem() const {
  if (pCurrent != nullptr && pCurrent->GetSegment() != nullptr) {
    return pCurrent;
  }
  CSndScheduledItem* item = pHead;
  while (item != nullptr && item->GetSegment() == nullptr) {
    item = item->pNext;
  }
  return item;
}

CSndScheduledItem* CSndSegmentChain::NextWithSegment(const CSndScheduledItem& item) {
  CSndScheduledItem* next = item.pNext;
  while (next != nullptr && next->GetSegment() == nullptr) {
    next = next->pNext;
  }
  return next;
}

bool CSndSegmentChain::HasEnded() const {
  for (const CSndScheduledItem* item = pHead; item != nullptr; item = item->pNext) {
    if (item->GetSegment() != nullptr && !item->HasEnded()) {
      return false;
    }
  }
  return pTail == nullptr || pTail->HasEnded();
}

// ---- the chain's held state changes ------------------------------------------------------------

namespace {

// The earliest point, from `position`, of the sync types other than "at once" that the
// segment's tracks (with their buses and ancestors) give the group: -1 for none.
// `asks`: whether anything of the segment follows the group at all.
int32_t EarliestSyncPoint(CSndSegmentCtx& context, uint32_t stateGroupID, int32_t position, bool& asks) {
  CSndMusicSegment& segment = context.GetSegment();
  SndPoolArray<uint32_t> types;
  for (uint32_t i = 0; i < segment.GetNumChildren(); ++i) {
    CSndIndexable* const found =
        g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(segment.GetChildID(i));
    if (auto* const node = static_cast<CSndParameterNodeBase*>(found)) {
      static_cast<void>(node->GetStateSyncTypes(stateGroupID, types));
      found->Release();
    }
  }
  static_cast<void>(segment.GetStateSyncTypes(stateGroupID, types));
  asks = false;
  int64_t earliest = -1;
  for (uint32_t type : types) {
    asks = true;
    // A change at once has no point to wait for: it sets `asks`, but alone it leaves the result at
    // -1.
    if (type == 0) {
      continue;
    }
    int32_t point = 0;
    if (segment.GetExitSyncPos(position, type, false, point) == SND_Success &&
        (earliest < 0 || point - int64_t{position} < earliest)) {
      earliest = point - int64_t{position};
    }
  }
  types.Term();
  return static_cast<int32_t>(earliest);
}

} // namespace

int32_t CSndSegmentChain::GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item) const {
  item = nullptr;
  CSndScheduledItem* const current = PlayingItem();
  if (current == nullptr) {
    return kSndNoStateWait; // no music plays
  }
  bool asks = false;
  CSndSegmentCtx& playing = *current->GetSegment();
  const int32_t here = EarliestSyncPoint(playing, stateGroupID, std::max(playing.GetPosition(), 0), asks);
  if (!asks) {
    return kSndNoStateWait; // nothing of it follows the group
  }
  if (here >= 0) {
    item = current;
    // Before the entry cue the search began at the cue, so the way there is added: at position
    // -2000, a point at 3000 is 5000 away.
    return SndMusicAdd(here, std::max(-int64_t{playing.GetPosition()}, int64_t{0}));
  }
  // None left in this segment: the next one's.
  if (CSndScheduledItem* const next = NextWithSegment(*current)) {
    bool nextAsks = false;
    const int32_t there =
        EarliestSyncPoint(*next->GetSegment(), stateGroupID, std::max(next->GetEntryOffset(), 0), nextAsks);
    if (there >= 0) {
      item = next;
      // The next item's sync point stands for its entry offset, from which `there` is measured: a
      // point 500 past a sync 10000 ahead is 10500 away.
      return SndMusicAdd(next->GetTimeToSync(), there);
    }
  }
  return 0;
}

// With a sync point passed 1000 samples ago, a delay of 5000 is stored as 6000, from which
// ProcessActions gets 5000 again.
bool CSndSegmentChain::ScheduleStateChange(CSndScheduledItem* item, int32_t delay,
                                           SndPendingStateChange& change) {
  if (item == nullptr) {
    return false;
  }
  // Kept relative to the item's sync point, which moves with it frame by frame.
  return item->AddStateChange(SndMusicAdd(delay, -int64_t{item->GetTimeToSync()}), change);
}
