// The state changes the music holds until the point its playing segments ask for.
#include "sound/core/api/SndApiQueue.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/engine/CSndMusicCtx.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/engine/CSndMusicRoot.h"

namespace {

constexpr int32_t kFrame = static_cast<int32_t>(kSndMusicFrameSamples);

} // namespace

// Asks the root of each playing top-level context and keeps the shortest wait. Waits of 5000 and
// 3000 with a frame of 1024 give the second context and 1976; a caller that schedules adds the
// frame back.
int32_t CSndMusicRenderer::GetDelayedStateChangeData(uint32_t stateGroupID, CSndMusicCtx*& context,
                                                     CSndScheduledItem*& item) {
  context = nullptr;
  item = nullptr;
  bool found = false;
  int32_t smallest = 0;
  for (CSndMusicCtx* current = m_pFirstTopLevel; current != nullptr; current = current->m_pNextTopLevel) {
    CSndMusicRoot* const root = current->GetMusicRoot();
    if (!current->IsPlaying() || root == nullptr) {
      continue;
    }
    CSndScheduledItem* where = nullptr;
    const int32_t delay = root->GetDelayedStateChange(stateGroupID, where);
    // Music that follows nothing of the group has no say: it must not have a change
    // another context holds for its point applied at once.
    if (delay == kSndNoStateWait) {
      continue;
    }
    // The first context keeps a tie.
    if (!found || delay < smallest) {
      found = true;
      smallest = delay;
      context = current;
      item = where;
    }
  }
  if (!found) {
    // Equals the result for a wait of 0, so both callers apply the change now.
    return -kFrame;
  }
  // A wait beyond the counter's range is no wait the timeline can reach.
  return smallest > INT32_MIN + kFrame ? smallest - kFrame : INT32_MIN;
}

bool CSndMusicRenderer::SetState(uint32_t stateGroupID, uint32_t stateID) {
  CSndMusicCtx* context = nullptr;
  CSndScheduledItem* item = nullptr;
  const int32_t delay = GetDelayedStateChangeData(stateGroupID, context, item);
  // Only a wait longer than one frame is held: with a frame of 1024, a wait of 1024 comes back as
  // 0 and applies now, 1025 comes back as 1 and is held. A failed allocation also falls through to
  // applying now.
  auto* change = delay >= 1 && context != nullptr ? SndNew<SndPendingStateChange>(g_DefaultPoolId) : nullptr;
  if (change != nullptr) {
    change->stateGroupID = stateGroupID;
    change->stateID = stateID;
    if (!Schedule(*change, *context, item, delay + kFrame)) {
      SndDelete(g_DefaultPoolId, change);
      change = nullptr;
    }
  }
  if (change == nullptr) {
    // The change applies now: one held for the group, older, would undo it at its point
    // (the point may fall within this very frame).
    SupersedeHeld(stateGroupID);
    return false;
  }
  // It joins the list only once an item has taken it, so it enters marked as scheduled.
  change->pNext = m_pFirstStateChange;
  m_pFirstStateChange = change;
  return true;
}

bool CSndMusicRenderer::Schedule(SndPendingStateChange& change, CSndMusicCtx& context,
                                 CSndScheduledItem* item, int32_t delay) {
  if (!context.ScheduleStateChange(item, delay, change)) {
    return false;
  }
  change.flags = (change.flags & ~SndPendingStateChange::kApplied) | SndPendingStateChange::kScheduled;
  return true;
}

void CSndMusicRenderer::PerformDelayedStateChange(SndPendingStateChange& change) {
  // The item has let go, and a record still marked scheduled would survive the purge below.
  change.flags &= ~SndPendingStateChange::kScheduled;
  if ((change.flags & SndPendingStateChange::kApplied) == 0) {
    ApplyState(change);
  }
  // Frees the change itself too, now that no item holds it: the reference is dead once this
  // returns.
  PurgePendingStateChanges();
}

void CSndMusicRenderer::RescheduleDelayedStateChange(SndPendingStateChange& change) {
  change.flags &= ~SndPendingStateChange::kScheduled;
  // Superseded while it waited: placing it again would set its state over the one that superseded
  // it.
  if ((change.flags & SndPendingStateChange::kApplied) != 0) {
    PurgePendingStateChanges();
    return;
  }
  CSndMusicCtx* context = nullptr;
  CSndScheduledItem* item = nullptr;
  const int32_t delay = GetDelayedStateChangeData(change.stateGroupID, context, item);
  // On success the record stays linked and scheduled under its new item; otherwise the change must
  // not be lost, so it is applied below.
  if (delay > 0 && context != nullptr && Schedule(change, *context, item, delay + kFrame)) {
    return;
  }
  ApplyState(change);
  PurgePendingStateChanges();
}

void CSndMusicRenderer::ApplyState(SndPendingStateChange& change) {
  change.flags |= SndPendingStateChange::kApplied;
  static_cast<void>(SndApiApplyHeldState(change.stateGroupID, change.stateID));
  SupersedeGroup(change);
}

void CSndMusicRenderer::SupersedeGroup(const SndPendingStateChange& applied) {
  for (SndPendingStateChange* held = m_pFirstStateChange; held != nullptr; held = held->pNext) {
    if (held != &applied && held->stateGroupID == applied.stateGroupID) {
      // Marked, not freed: an item may still point at the record, which goes once that item hands
      // it back.
      held->flags |= SndPendingStateChange::kApplied;
    }
  }
}

// A change applied at once has no record to leave out, so this matches by group alone.
void CSndMusicRenderer::SupersedeHeld(uint32_t stateGroupID) {
  for (SndPendingStateChange* held = m_pFirstStateChange; held != nullptr; held = held->pNext) {
    if (held->stateGroupID == stateGroupID) {
      held->flags |= SndPendingStateChange::kApplied;
    }
  }
}

void CSndMusicRenderer::PurgePendingStateChanges() {
  SndPendingStateChange** link = &m_pFirstStateChange;
  while (*link != nullptr) {
    SndPendingStateChange* const change = *link;
    // An item still points at this record, superseded or not; freeing it would leave that pointer
    // dangling.
    if ((change->flags & SndPendingStateChange::kScheduled) != 0) {
      link = &change->pNext;
      continue;
    }
    *link = change->pNext;
    SndDelete(g_DefaultPoolId, change);
  }
}

// Frees scheduled records as well, so no item may hand a change back afterwards.
void CSndMusicRenderer::FreeStateChanges() {
  while (m_pFirstStateChange != nullptr) {
    SndPendingStateChange* const change = m_pFirstStateChange;
    m_pFirstStateChange = change->pNext;
    SndDelete(g_DefaultPoolId, change);
  }
}

// Counts superseded changes too, for as long as an item holds them.
uint32_t CSndMusicRenderer::GetNumPendingStateChanges() const {
  uint32_t count = 0;
  for (const SndPendingStateChange* held = m_pFirstStateChange; held != nullptr; held = held->pNext) {
    ++count;
  }
  return count;
}
