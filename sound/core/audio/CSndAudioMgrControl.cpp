// Pausing, resuming and removing pending actions, as the hierarchy's actions and the
// message handlers ask for it.
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndPoolNew.h"

namespace {

// A hierarchy deeper than this is taken to loop.
constexpr uint32_t kMaxDepth = 64;

// Walks up from the node, the parent branch first and then the output bus, and stops at the first
// match. A null node ends a branch as no match. The depth grows by one per step on either branch,
// so nodes at depth 0 to 64 are examined and anything beyond counts as not under the element.
bool IsUnder(const CSndParameterNodeBase* node, SndUniqueID elementID, uint32_t depth) {
  if (node == nullptr || depth > kMaxDepth) {
    return false;
  }
  if (node->GetID() == elementID) {
    return true;
  }
  return IsUnder(node->GetParentNode(), elementID, depth + 1) ||
         IsUnder(node->GetOutputBusNode(), elementID, depth + 1);
}

// The target itself is the element, or the element is one of its parents or buses.
bool TargetIsUnder(SndUniqueID targetID, SndUniqueID elementID) {
  // Comparing the IDs first settles an exact match without the index, so it also holds for a
  // target that is not in the audio node table.
  if (targetID == elementID) {
    return true;
  }
  if (g_pIndex == nullptr) {
    return false;
  }
  // The lookup adds a reference that keeps the target alive during the walk. It must be given back
  // on the way out, which is why the result is stored before the Release.
  CSndIndexable* const target = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(targetID);
  if (target == nullptr) {
    return false;
  }
  const bool under = IsUnder(static_cast<CSndParameterNodeBase*>(target), elementID, 0);
  target->Release();
  return under;
}

// An empty list spares nothing, so an all-except call with no exceptions takes every record that
// passes its other tests.
bool IsSpared(SndUniqueID targetID, const SndElementIDList& except) {
  for (uint32_t i = 0; i < except.count; ++i) {
    if (TargetIsUnder(targetID, except.ids[i])) {
      return true;
    }
  }
  return false;
}

// A null object matches every record, also one bound to no object. A given object never matches an
// unbound record.
bool SameObject(const SndPendingAction& record, const CSndRegisteredObj* gameObj) {
  return gameObj == nullptr || record.pGameObj == gameObj;
}

bool IsDuckRelease(const SndPendingAction& record) {
  return record.pAction->GetActionType() == kSndActionDuckRelease;
}

// What a pause of the hierarchy's takes: never duck releases; resume actions only when asked.
bool IsPausable(const SndPendingAction& record, bool alsoResumeActions) {
  return !IsDuckRelease(record) && (alsoResumeActions || record.pAction->GetKind() != kSndActionKindResume);
}

SndUniqueID TargetOf(const SndPendingAction& record) {
  return record.pAction->GetElementID();
}

} // namespace

// Records are unlinked first and disposed of afterwards: letting an action go may
// destroy it, and a dying action clears its records from these very lists.
template <class Pred> void CSndAudioMgr::Remove(CSndPendingList& list, Pred select) {
  // Matches are collected in batches of 32 on the stack, so a removal needs no memory of its own.
  // With 40 matches, the first pass disposes of 32 and the second of 8; 8 is below 32, so the loop
  // ends.
  SndPendingAction* removed[kInitialListNodes];
  // Each pass starts again at the head, because Dispose may have changed the list and no entry
  // pointer from the previous pass can be relied on.
  for (;;) {
    uint32_t count = 0;
    CSndPendingList::Entry* previous = nullptr;
    CSndPendingList::Entry* entry = list.First();
    while (entry != nullptr && count < kInitialListNodes) {
      if (select(*entry->pAction)) {
        // RemoveAfter(null) takes the head. `previous` stays where it is after a removal, and the
        // next entry is read back through it, because the unlinked entry must not be followed any
        // more.
        removed[count++] = list.RemoveAfter(previous);
        entry = previous == nullptr ? list.First() : previous->pNext;
      } else {
        previous = entry;
        entry = entry->pNext;
      }
    }
    for (uint32_t i = 0; i < count; ++i) {
      Dispose(removed[i]);
    }
    // A batch that is not full means that the scan reached the end of the list. Exactly 32 matches
    // cost one more pass, which finds none.
    if (count < kInitialListNodes) {
      return;
    }
  }
}

// Takes over an unlinked record. When the insertion fails the record is disposed of, so a caller
// must not touch it after this call.
void CSndAudioMgr::MoveToPaused(SndPendingAction* record) {
  if (!m_paused.Insert(TargetOf(*record), record)) {
    Dispose(record);
  }
}

// The launch frame is the sort key, so it must be final before the call. As with MoveToPaused, the
// record may be gone on return.
void CSndAudioMgr::Requeue(SndPendingAction* record) {
  if (!m_pending.Insert(record->launchFrame, record)) {
    Dispose(record);
  }
}

template <class Pred> void CSndAudioMgr::Pause(Pred select) {
  // Records that are already paused only gain one more pause; their pausedAtFrame keeps the time
  // of the first one.
  for (CSndPendingList::Entry* entry = m_paused.First(); entry != nullptr; entry = entry->pNext) {
    if (select(*entry->pAction)) {
      ++entry->pAction->pauseCount;
    }
  }
  // The moved records join the paused list behind those just counted, so none is
  // counted twice.
  CSndPendingList::Entry* previous = nullptr;
  CSndPendingList::Entry* entry = m_pending.First();
  while (entry != nullptr) {
    if (!select(*entry->pAction)) {
      previous = entry;
      entry = entry->pNext;
      continue;
    }
    SndPendingAction* const record = m_pending.RemoveAfter(previous);
    entry = previous == nullptr ? m_pending.First() : previous->pNext;
    // Resume measures the time spent paused from this tick.
    record->pausedAtFrame = m_bufferTick;
    // The count holds only the pauses beyond the first. A record paused three times stands at 2:
    // two single resumes bring it to 0 and the third requeues it.
    record->pauseCount = 0;
    MoveToPaused(record);
  }
}

// Works in two steps: first the selected records are counted down or moved back to the pending
// list, then the selected play-and-continue actions in both lists are resumed themselves.
template <class Pred> void CSndAudioMgr::Resume(Pred select, bool resumeAll) {
  CSndPendingList::Entry* previous = nullptr;
  CSndPendingList::Entry* entry = m_paused.First();
  bool continuationsToResume = false;
  while (entry != nullptr) {
    SndPendingAction& record = *entry->pAction;
    if (!select(record)) {
      previous = entry;
      entry = entry->pNext;
      continue;
    }
    // Noted before the pause count is looked at, so a continuation that is only counted down here
    // still gets its Resume below.
    continuationsToResume = continuationsToResume || record.pAction->IsPlayAndContinue();
    if (record.pauseCount > 0 && !resumeAll) {
      --record.pauseCount;
      previous = entry;
      entry = entry->pNext;
      continue;
    }
    m_paused.RemoveAfter(previous);
    entry = previous == nullptr ? m_paused.First() : previous->pNext;
    // Shifts the launch by the time spent paused, so the remaining delay is kept. Launch frame
    // 100, paused at 90 and resumed at 150 gives 100 + 60 = 160, again 10 buffers away.
    record.launchFrame += m_bufferTick - record.pausedAtFrame;
    record.pauseCount = 0;
    Requeue(&record);
  }
  if (!continuationsToResume) {
    return;
  }
  // A continuation may still be paused or may just have been requeued, so both lists are searched
  // with the same selection.
  for (CSndPendingList::Entry* e = m_paused.First(); e != nullptr; e = e->pNext) {
    if (e->pAction->pAction->IsPlayAndContinue() && select(*e->pAction)) {
      e->pAction->pAction->Resume(resumeAll);
    }
  }
  for (CSndPendingList::Entry* e = m_pending.First(); e != nullptr; e = e->pNext) {
    if (e->pAction->pAction->IsPlayAndContinue() && select(*e->pAction)) {
      e->pAction->pAction->Resume(resumeAll);
    }
  }
}

// One action can have records in both lists, one per launch that still waits, so both are
// searched.
void CSndAudioMgr::RemovePendingActionsOfAction(SndUniqueID actionID) {
  const auto select = [actionID](const SndPendingAction& r) { return r.pAction->GetID() == actionID; };
  Remove(m_pending, select);
  Remove(m_paused, select);
}

void CSndAudioMgr::PausePendingActionsOfAction(SndUniqueID actionID) {
  Pause([actionID](const SndPendingAction& r) { return r.pAction->GetID() == actionID; });
}

// Takes one pause off each matching record; one paused more than once stays in the paused list.
void CSndAudioMgr::ResumePendingActionsOfAction(SndUniqueID actionID) {
  Resume([actionID](const SndPendingAction& r) { return r.pAction->GetID() == actionID; }, false);
}

void CSndAudioMgr::RemovePendingActionsOfPlayingID(SndPlayingID playingID) {
  // A bus's duck release bears playing ID 0, as the post that failed whose ID a game may
  // stop: it is spared here as in the pause by playing ID.
  const auto select = [playingID](const SndPendingAction& r) {
    return r.playingID == playingID && !IsDuckRelease(r);
  };
  Remove(m_pending, select);
  Remove(m_paused, select);
}

void CSndAudioMgr::PausePendingActionsOfPlayingID(SndPlayingID playingID) {
  Pause([playingID](const SndPendingAction& r) { return r.playingID == playingID && !IsDuckRelease(r); });
}

void CSndAudioMgr::ResumePendingActionsOfPlayingID(SndPlayingID playingID) {
  Resume([playingID](const SndPendingAction& r) { return r.playingID == playingID; }, false);
}

void CSndAudioMgr::PausePendingActions(SndUniqueID elementID, CSndRegisteredObj* gameObj,
                                       bool alsoResumeActions) {
  // The hierarchy walk comes last, so the index is consulted only for records that passed the
  // cheaper tests.
  Pause([=](const SndPendingAction& r) {
    return IsPausable(r, alsoResumeActions) && SameObject(r, gameObj) &&
           TargetIsUnder(TargetOf(r), elementID);
  });
}

void CSndAudioMgr::PausePendingActionsAllExcept(CSndRegisteredObj* gameObj, const SndElementIDList& except,
                                                bool alsoResumeActions) {
  Pause([=](const SndPendingAction& r) {
    return IsPausable(r, alsoResumeActions) && SameObject(r, gameObj) && !IsSpared(TargetOf(r), except);
  });
}

void CSndAudioMgr::ResumePausedPendingActions(SndUniqueID elementID, CSndRegisteredObj* gameObj,
                                              bool resumeAll) {
  // Unlike the pause, this does not look at the kind of action, so resume actions that were paused
  // on request come back as well.
  Resume(
      [=](const SndPendingAction& r) {
        return SameObject(r, gameObj) && TargetIsUnder(TargetOf(r), elementID);
      },
      resumeAll);
}

void CSndAudioMgr::ResumePausedPendingActionsAllExcept(CSndRegisteredObj* gameObj,
                                                       const SndElementIDList& except, bool resumeAll) {
  Resume([=](const SndPendingAction& r) { return SameObject(r, gameObj) && !IsSpared(TargetOf(r), except); },
         resumeAll);
}

void CSndAudioMgr::StopPendingActions(SndUniqueID elementID, CSndRegisteredObj* gameObj) {
  const auto select = [=](const SndPendingAction& r) {
    return !IsDuckRelease(r) && SameObject(r, gameObj) && TargetIsUnder(TargetOf(r), elementID);
  };
  Remove(m_pending, select);
  Remove(m_paused, select);
}

void CSndAudioMgr::StopPendingActionsAllExcept(CSndRegisteredObj* gameObj, const SndElementIDList& except) {
  const auto select = [=](const SndPendingAction& r) {
    return !IsDuckRelease(r) && SameObject(r, gameObj) && !IsSpared(TargetOf(r), except);
  };
  Remove(m_pending, select);
  Remove(m_paused, select);
}

// A play action is matched by its target. A play-and-continue action is instead asked through
// BreakToNode whether its continuation breaks at the element; all other kinds stay in the lists.
void CSndAudioMgr::StopPendingPlayActions(SndUniqueID elementID, CSndRegisteredObj* gameObj) {
  const auto select = [=](const SndPendingAction& r) {
    if (!SameObject(r, gameObj)) {
      return false;
    }
    if (r.pAction->IsPlay()) {
      return TargetIsUnder(TargetOf(r), elementID);
    }
    return r.pAction->IsPlayAndContinue() && r.pAction->BreakToNode(elementID, gameObj);
  };
  Remove(m_pending, select);
  Remove(m_paused, select);
}

// A bus's duck release is spared: it ends a duck that nothing else ends, and a stop of
// the bus, or of one above it, would otherwise leave its targets ducked for good.
void CSndAudioMgr::ClearPendingItems(SndUniqueID elementID) {
  Remove(m_pending, [elementID](const SndPendingAction& r) {
    return !IsDuckRelease(r) && TargetIsUnder(TargetOf(r), elementID);
  });
}

void CSndAudioMgr::ClearPausedPendingItems(SndUniqueID elementID) {
  Remove(m_paused, [elementID](const SndPendingAction& r) {
    return !IsDuckRelease(r) && TargetIsUnder(TargetOf(r), elementID);
  });
}

// Finds the record by its address. One already paused gains a pause, one still pending is moved,
// and one in neither list is left alone.
void CSndAudioMgr::PausePendingAction(SndPendingAction& target) {
  for (CSndPendingList::Entry* e = m_paused.First(); e != nullptr; e = e->pNext) {
    if (e->pAction == &target) {
      ++target.pauseCount;
      return;
    }
  }
  CSndPendingList::Entry* previous = nullptr;
  // `previous` advances in the loop header, also on `continue`, so at the match it is the entry
  // just before the record, or null at the head.
  for (CSndPendingList::Entry* e = m_pending.First(); e != nullptr; previous = e, e = e->pNext) {
    if (e->pAction != &target) {
      continue;
    }
    m_pending.RemoveAfter(previous);
    target.pausedAtFrame = m_bufferTick;
    // A continuation counts the pauses of its action.
    const uint32_t own = target.pAction->IsPlayAndContinue() ? target.pAction->GetPauseCount() : 0;
    // The record counts only the pauses beyond the first, so one is taken off: an action paused 3
    // times gives 2, and 0 or 1 gives 0.
    target.pauseCount = own > 0 ? own - 1 : 0;
    MoveToPaused(&target);
    return;
  }
}

// The instance is only passed on as an address, and no record is removed or moved here.
void CSndAudioMgr::ClearContinuationReferences(const void* instance) {
  for (CSndPendingList* list : {&m_pending, &m_paused}) {
    for (CSndPendingList::Entry* e = list->First(); e != nullptr; e = e->pNext) {
      if (e->pAction->pAction->IsPlayAndContinue()) {
        e->pAction->pAction->ClearContinuationReference(instance);
      }
    }
  }
}

CSndAudioMgr::PendingOfPlayingID CSndAudioMgr::FindPendingOfPlayingID(SndPlayingID playingID) const {
  PendingOfPlayingID found;
  for (const CSndPendingList* list : {&m_pending, &m_paused}) {
    for (const CSndPendingList::Entry* e = list->First(); e != nullptr; e = e->pNext) {
      if (e->pAction->playingID != playingID) {
        continue;
      }
      ++(list == &m_pending ? found.pending : found.paused);
      // The pending list is searched first, so the type comes from a pending record if there is
      // one. Zero doubles as the mark that no type has been taken yet.
      if (found.firstActionType == 0) {
        found.firstActionType = e->pAction->pAction->GetActionType();
      }
    }
  }
  return found;
}
