/*
 * Carries a continuous play from one item to the next: finds the next child once, hands it the
 * chain's state and queues the action that plays it. PrepareNext fills m_nextItem, the transition
 * mode and the time, and LaunchNext spends them, dropping the list and zeroing m_nextItem.
 * NotifyStarted, SetEstimatedDuration and Term each call the first and then, if their mode fits,
 * the second; m_launched keeps them from launching twice. Fades and the pause count arrive through
 * the continuous context and leave through the action. StopImmediately and PlayToEnd cut the chain
 * by changing the same fields.
 */
#include "sound/hierarchy/containers/CSndContinuousPlaybackInstance.h"

#include <limits>

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/CSndPath.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/hierarchy/containers/CSndActionPlayAndContinue.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"

namespace {

constexpr uint32_t kDelayMode = 3;
constexpr uint32_t kSampleAccurateMode = 4;
// What the fade hook hears for a fade taken over from the item before.
constexpr uint32_t kHandedOverFade = 14;

} // namespace

CSndContinuousPlaybackInstance::CSndContinuousPlaybackInstance(
    CSndParameterNodeBase& node, CSndSource* source, const SndPlaybackParams& params, uint32_t sequenceID,
    const SndPriorityRecord& priority, CSndPlaybackInstanceAware* creator)
    : CSndPlaybackInstance(node, source, params, sequenceID, priority), m_history(params.playHistory),
      m_pCreator(creator) {
  if (SndContinuousContext* const context = params.pContinuousContext) {
    m_pList = context->pList;
    // The pause count travels from item to item, so a chain paused between two items is still
    // paused when the next instance is made.
    m_pauseCount = context->pauseCount;
    // The fades running on the chain go on on this item; the record gives them up.
    if (m_pFade == nullptr && context->pFade != nullptr) {
      // A fade is taken over only where the base left none. The kind bit is copied both ways, set
      // or cleared, because the fade's meaning on this item depends on it.
      m_pFade = context->pFade;
      m_transitionFlags = static_cast<uint8_t>(context->fadeIsStop ? (m_transitionFlags | kFadeIsStop)
                                                                   : (m_transitionFlags & ~kFadeIsStop));
      context->pFade = nullptr;
      m_adoptedFade = true;
    }
    if (m_pPauseFade == nullptr && context->pPauseFade != nullptr) {
      m_pPauseFade = context->pPauseFade;
      m_transitionFlags =
          static_cast<uint8_t>(context->pauseFadeIsPause ? (m_transitionFlags | kPauseFadeIsPause)
                                                         : (m_transitionFlags & ~kPauseFadeIsPause));
      context->pPauseFade = nullptr;
      m_adoptedPauseFade = true;
    }
  }
  if (m_pList != nullptr) {
    m_pList->AddRef();
  }
  // Needed before PrepareNext, which writes the chosen index at positions[depth - 1] and so relies
  // on the depth standing at a continuous level.
  SndPlayHistoryOps::UnwindToContinuous(m_history);
  if (m_pCreator != nullptr) {
    m_pCreator->AddRef();
  }
  m_chainFlags = params.firstPlay ? kFirstPlay : 0;
}

CSndContinuousPlaybackInstance::~CSndContinuousPlaybackInstance() {
  ReleaseList();
  if (m_pCreator != nullptr) {
    m_pCreator->Release();
  }
  if (m_pNextCreator != nullptr) {
    m_pNextCreator->Release();
  }
}

// Leaves `fade` set only when this instance is a user of it. Every false return has nulled the
// pointer or found it null, so later code can test the pointer alone; `ended` separates a fade
// that had finished from one that could not be joined.
bool CSndContinuousPlaybackInstance::JoinAdopted(CSndTransition*& fade, bool& ended) {
  ended = false;
  if (fade == nullptr) {
    return false;
  }
  if (g_pTransitionManager == nullptr) {
    fade = nullptr;
    return false;
  }
  const SNDRESULT joined = g_pTransitionManager->AddTransitionUser(fade, this);
  if (joined == SND_AlreadyTransitionUser) {
    // This instance was registered before, so the fade hook is not called again.
    return true;
  }
  if (joined != SND_Success) {
    fade = nullptr;
    return false;
  }
  // Tested after joining, so a fade found finished has to be left again before the pointer is
  // dropped.
  if (g_pTransitionManager->IsTerminated(fade)) {
    static_cast<void>(g_pTransitionManager->RemoveTransitionUser(fade, this));
    fade = nullptr;
    ended = true;
    return false;
  }
  FadeStarted(kHandedOverFade, 0xFFFFFFFF);
  return true;
}

SNDRESULT CSndContinuousPlaybackInstance::Init(const SndPathHandover& handover) {
  const SNDRESULT result = CSndPlaybackInstance::Init(handover);
  if (result != SND_Success) {
    return result;
  }
  bool ended = false;
  // An ended fade that was no stop changes nothing here. The join sits inside the condition
  // because it must run for each adopted fade, whatever the flags say.
  if (m_adoptedFade && !JoinAdopted(m_pFade, ended) && ended && (m_transitionFlags & kFadeIsStop) != 0) {
    SetStartState(2);
  }
  // The test for start state 0 lets a stop win: when both fades ended meanwhile, state 2 set above
  // is not overwritten by 1.
  if (m_adoptedPauseFade && !JoinAdopted(m_pPauseFade, ended) && ended &&
      (m_transitionFlags & kPauseFadeIsPause) != 0 && GetStartState() == 0) {
    SetStartState(1);
  }
  // Also catches a pause fade that could not be joined: with a count of 1 and the pointer nulled,
  // the item starts paused instead of playing through the pause.
  if (GetStartState() == 0 && m_pauseCount > 0 && m_pPauseFade == nullptr) {
    SetStartState(1);
  }
  return SND_Success;
}

void CSndContinuousPlaybackInstance::ReleaseList() {
  if (m_pList != nullptr) {
    m_pList->Release();
    m_pList = nullptr;
  }
}

namespace {

// The container that gives the next item once the levels of several children have
// ended: the walked level of the chain above the last sub-chain.
const CSndRandomSequenceContainer* ContainerAbove(CSndContinuationList* list) {
  // Follows sub-lists from last level to last level, at most 64 steps. An empty list, a deeper
  // nesting or a container of another type gives null, which PrepareNext takes as no trigger rate.
  for (uint32_t guard = 0; list != nullptr && !list->Empty() && guard < 64; ++guard) {
    SndContinueListItem& item = *list->Last();
    if (item.pSubList == nullptr) {
      return dynamic_cast<const CSndRandomSequenceContainer*>(item.pContainer);
    }
    list = item.pSubList;
  }
  return nullptr;
}

} // namespace

// Each turn of the loop moves to the chain above, pops a used-up level, or finds a child and
// returns. With levels A and B, B used up, the history depth goes from 2 to 1, B is popped and A
// is asked.
void CSndContinuousPlaybackInstance::PrepareNext(bool waitForTriggerRate) {
  if ((m_chainFlags & kNextLookedFor) != 0) {
    return;
  }
  if (m_pList == nullptr) {
    m_chainFlags |= kNextLookedFor;
    return;
  }
  while (!m_pList->Empty()) {
    SndContinueListItem& item = *m_pList->Last();
    if (item.pSubList != nullptr) {
      // This item's share of a container that plays several children. Only its end
      // tells the container, unless the chain above runs at a trigger rate.
      if (waitForTriggerRate) {
        const CSndRandomSequenceContainer* const above = ContainerAbove(item.pSubList);
        if (above == nullptr || above->GetTransitionMode() != 5) {
          // Returns without setting kNextLookedFor, so the call from Term, which passes false, can
          // still look for the next item.
          return;
        }
      }
      // The level is released while the list is still held; the chain returned then replaces the
      // list and is released in its turn by ReleaseList. `item` must not be used after this.
      CSndContinuationList* const chain = m_pList->ReleaseLevel();
      ReleaseList();
      m_pList = chain;
      if (m_pList == nullptr) {
        break; // other children carry the chain on
      }
      SndPlayHistoryOps::UnwindToContinuous(m_history);
      continue;
    }
    auto* const container = dynamic_cast<CSndRandomSequenceContainer*>(item.pContainer);
    if (container == nullptr) {
      break;
    }
    uint16_t index = 0;
    SndUniqueID childID = 0;
    CSndParameterNodeBase* const child =
        container->GetNextToPlayContinuous(m_pGameObj, index, childID, item.pState, item.loop);
    // The container has no more children to give: its level leaves the history and the list
    // together, so that both keep describing the same levels.
    if (child == nullptr) {
      if (m_history.depth > 0) {
        --m_history.depth;
      }
      SndPlayHistoryOps::UnwindToContinuous(m_history);
      m_pList->Pop();
      continue;
    }
    // Only the ID is kept, so the node may be gone by the time the item ends; Term looks it up
    // again.
    child->Release();
    m_chainFlags |= kNextLookedFor;
    if (m_history.depth > 0 && m_history.depth <= SndPlayHistory::kMaxLevels) {
      // Depth counts from one and positions from zero: at depth 2 the index goes to positions[1].
      m_history.positions[m_history.depth - 1] = index;
    }
    m_nextItem = childID;
    m_transitionMode = container->GetTransitionMode();
    const bool timed =
        m_transitionMode == 1 || m_transitionMode == 2 || m_transitionMode == 3 || m_transitionMode == 5;
    m_transitionTimeMs = timed ? container->GetTransitionTime(m_pGameObj) : 0.0f;
    // The new reference is taken before the old one is dropped, since both may be the same
    // container.
    container->AddRef();
    if (m_pNextCreator != nullptr) {
      m_pNextCreator->Release();
    }
    m_pNextCreator = container;
    return;
  }
  // The chain is used up. m_nextItem stays 0, which Term reads as the end of the chain.
  m_chainFlags |= kNextLookedFor;
  ReleaseList();
}

// Marks the search as done, so PrepareNext does not replace this item. The list is left alone and
// still goes into the action when the item is launched.
void CSndContinuousPlaybackInstance::SetNextItem(SndUniqueID id, uint32_t transitionMode, float timeMs,
                                                 CSndPlaybackInstanceAware* creator) {
  m_chainFlags |= kNextLookedFor;
  m_nextItem = id;
  m_transitionMode = transitionMode;
  m_transitionTimeMs = timeMs;
  if (creator != nullptr) {
    creator->AddRef();
  }
  if (m_pNextCreator != nullptr) {
    m_pNextCreator->Release();
  }
  m_pNextCreator = creator;
}

SndPendingAction* CSndContinuousPlaybackInstance::LaunchNext(const Launch& launch) {
  CSndActionPlayAndContinue* const action = CSndActionPlayAndContinue::Create(m_pList);
  auto* record = action != nullptr ? SndNew<SndPendingAction>(g_DefaultPoolId) : nullptr;
  bool handed = record != nullptr && g_pAudioMgr != nullptr;
  // Without bothRequired a fade that cannot be handed on is left behind and the item still
  // launches. With it, the first failure clears `handed`, which also skips the pause fade.
  if (handed && launch.handFade &&
      action->SetFadeTransition(m_pFade, (m_transitionFlags & kFadeIsStop) != 0, record) != SND_Success) {
    handed = !launch.bothRequired;
  }
  if (handed && launch.handPause &&
      action->SetPauseTransition(m_pPauseFade, (m_transitionFlags & kPauseFadeIsPause) != 0, record) !=
          SND_Success) {
    handed = !launch.bothRequired;
  }
  if (handed) {
    if (launch.crossFade) {
      action->SetPreviousInstance(this, launch.crossFadeMs);
    }
    if (launch.startPaused) {
      action->SetStartPaused();
    }
    action->SetElementID(m_nextItem);
    action->SetPauseCount(m_pauseCount);
    action->SetPlayHistory(m_history);
    action->SetInstanceCreator(m_pNextCreator != nullptr ? m_pNextCreator : m_pCreator);
    // Only a sample-accurate chain keeps one sequence: its voices go on from one another.
    action->SetSequenceID(launch.sameSequence ? GetSequenceID() : 0);
    action->SetInitialPlayFlag(launch.passFirstPlay && (m_chainFlags & kFirstPlay) != 0);
    if (CSndPath* const path = GetPath()) {
      action->SetPathInfo(SndPathHandover{path, path->GetOwnerNodeID()});
    }
    static_cast<void>(action->SetDelay(launch.delay, 0, 0));
    record->pAction = action;
    record->SetGameObject(m_pGameObj);
    record->SetExternalSources(m_pExternalSources);
    for (uint32_t i = 0; i < 3; ++i) {
      record->customParams[i] = m_customParams[i];
    }
    record->playingID = m_playingID;
    // Executed at once when not delayed: the record is gone then.
    const bool delayed = launch.delay >= 1024;
    g_pAudioMgr->EnqueueOrExecuteAction(record);
    if (!delayed) {
      record = nullptr;
    }
  } else {
    // Out of memory, or the fades could not be handed on: the chain ends quietly.
    SndDelete(g_DefaultPoolId, record);
    record = nullptr;
  }
  if (action != nullptr) {
    action->Release();
  }
  // Set on failure too, so a launch that failed is not tried again when the item ends.
  m_launched = true;
  ReleaseList();
  m_nextItem = 0;
  return record;
}

void CSndContinuousPlaybackInstance::SetEstimatedDuration(float ms) {
  if (IsStopRequested() || IsStoppingWithFade()) {
    return;
  }
  PrepareNext(true);
  if (m_nextItem == 0 || m_launched) {
    return;
  }
  // Read before LaunchNext hands the pause fade on, so the test at the end sees the state from
  // before the handover.
  const bool pauseFading = PauseFading();
  SndPendingAction* record = nullptr;
  uint32_t delay = 0;
  if (m_transitionMode == 1 || m_transitionMode == 2) {
    if (!(ms >= 50.0f)) {
      return; // too short to cross-fade: the next item starts at the end
    }
    // For an item of 1000 ms, a time of 200 gives a 200 ms fade and a start at 800 ms; a time of
    // 800 is cut to 500, with the start at 500 ms.
    const float fade = m_transitionTimeMs < ms * 0.5f ? m_transitionTimeMs : ms * 0.5f;
    delay = SndMsToSamples(ms - fade);
    Launch launch;
    launch.delay = delay;
    launch.crossFade = true;
    launch.crossFadeMs = static_cast<uint32_t>(fade);
    launch.handPause = true;
    record = LaunchNext(launch);
  } else if (m_transitionMode == 5) {
    // Counted from where the item started in its buffer; a rate at the longest delay
    // stays there rather than wrapping round to the shortest.
    const uint32_t rate = SndMsToSamples(m_transitionTimeMs);
    const uint32_t offset = GetFrameOffset();
    // Compared by subtraction because the sum could wrap: with an offset of 480, a rate of
    // 4294967000 exceeds 4294966815 and the delay becomes 4294967295.
    delay = rate > std::numeric_limits<uint32_t>::max() - offset ? std::numeric_limits<uint32_t>::max()
                                                                 : rate + offset;
    // Below 1024 the action would be executed inside this call instead of waiting in the queue.
    if (delay < 1024) {
      delay = 1024;
    }
    Launch launch;
    launch.delay = delay;
    launch.handFade = true;
    launch.handPause = true;
    record = LaunchNext(launch);
  } else {
    // The other modes launch from NotifyStarted or Term.
    return;
  }
  // A pause fade handed on pauses the record itself when it ends: pausing it now too
  // would count the chain's pause twice.
  if (record != nullptr && delay >= 1024 && m_pauseCount > 0 && !pauseFading && g_pAudioMgr != nullptr) {
    g_pAudioMgr->PausePendingAction(*record);
  }
}

void CSndContinuousPlaybackInstance::NotifyStarted() {
  if (IsStopRequested()) {
    return;
  }
  PrepareNext(true);
  if (m_transitionMode == kSampleAccurateMode && m_nextItem != 0 && !m_launched) {
    Launch launch;
    launch.startPaused = IsPaused();
    launch.sameSequence = true;
    launch.handFade = true;
    launch.handPause = true;
    // If either fade cannot be handed on, nothing is launched and the chain ends with this item.
    launch.bothRequired = true;
    static_cast<void>(LaunchNext(launch));
  }
}

// The base's Term comes last, because LaunchNext still reads this instance's path, fades, game
// object and playing ID.
void CSndContinuousPlaybackInstance::Term(uint32_t reason) {
  PrepareNext(false);
  // Also reached after an early launch, since LaunchNext zeroes m_nextItem; a queued action may
  // then still name this instance as the one to fade out.
  if (m_nextItem == 0) {
    if (g_pAudioMgr != nullptr) {
      g_pAudioMgr->ClearContinuationReferences(this);
    }
  } else if (!m_launched && !IsStopped() &&
             !(IsStoppingWithFade() && (m_transitionMode == 1 || m_transitionMode == 2))) {
    auto* const next = static_cast<CSndParameterNodeBase*>(
        g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(m_nextItem));
    if (next != nullptr) {
      next->Release();
      const uint32_t timed = m_transitionMode == kDelayMode ? SndMsToSamples(m_transitionTimeMs) : 0;
      const bool ended = !HasFailed() && reason == 0;
      Launch launch;
      // With a mode 3 delay of 4800 samples, a good end waits 4800 and a failed voice 10240; a
      // delay of 20000 is kept in both cases. The minimum keeps a chain of failing items from
      // restarting without a pause.
      launch.delay = ended ? timed : (timed >= kFallbackDelaySamples ? timed : kFallbackDelaySamples);
      // An item that did not end well passes its first-play state on, so the next one counts as
      // first in its place.
      launch.passFirstPlay = !ended;
      launch.sameSequence = ended && m_transitionMode == kSampleAccurateMode;
      launch.handFade = true;
      launch.handPause = true;
      // A pause fade handed on pauses the record itself when it ends.
      const bool pauseFading = PauseFading();
      SndPendingAction* const record = LaunchNext(launch);
      if (record != nullptr && m_transitionTimeMs > 0.0f && m_pauseCount > 0 && !pauseFading &&
          g_pAudioMgr != nullptr) {
        g_pAudioMgr->PausePendingAction(*record);
      }
    }
  }
  ReleaseList();
  m_nextItem = 0;
  CSndPlaybackInstance::Term(reason);
}

void CSndContinuousPlaybackInstance::StopImmediately(uint32_t reason, bool skipCommand) {
  // Done before the base stops the voice, so a Term that follows finds no next item and launches
  // nothing.
  m_chainFlags |= kNextLookedFor;
  m_nextItem = 0;
  ReleaseList();
  CSndPlaybackInstance::StopImmediately(reason, skipCommand);
}

void CSndContinuousPlaybackInstance::PlayToEnd(CSndParameterNodeBase* target) {
  const SndUniqueID targetID = target != nullptr ? target->GetID() : 0;
  bool keep = false;
  if (m_nextItem != 0 && target != nullptr) {
    auto* const next = static_cast<CSndParameterNodeBase*>(
        g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(m_nextItem));
    // A next node no longer in the index counts as not kept, so the chain is cut and searched
    // again.
    keep = next != nullptr && !next->IsOrIsChildOf(targetID);
    if (next != nullptr) {
      next->Release();
    }
  }
  if (!keep) {
    // The item already found lies inside the target, so it is forgotten and the search reopened
    // for the levels that remain.
    m_chainFlags &= ~kNextLookedFor;
    m_nextItem = 0;
    while (m_pList != nullptr && !m_pList->Empty()) {
      SndContinueListItem& item = *m_pList->Last();
      if (item.pSubList != nullptr) {
        // A share of a container with several children is not climbed: the whole list is emptied,
        // and released below.
        m_pList->Clear();
        break;
      }
      // With levels P, T and C and target T, C and T are popped and P stays to give the next item.
      // A null target pops every level.
      if (target != nullptr && (item.pContainer == nullptr || !item.pContainer->IsOrIsChildOf(targetID))) {
        break;
      }
      if (m_history.depth > 0) {
        --m_history.depth;
      }
      SndPlayHistoryOps::UnwindToContinuous(m_history);
      m_pList->Pop();
    }
    if (m_pList != nullptr && m_pList->Empty()) {
      ReleaseList();
    }
  }
  CSndPlaybackInstance::PlayToEnd(target);
}

// Checks every random or sequence container above the node, not just the nearest. Mode 4 refuses
// once kFirstPlay is gone: the first item can be sought, the ones chained after it cannot.
bool CSndContinuousPlaybackInstance::SeeksRefused() const {
  for (const CSndParameterNodeBase* node = m_pNode != nullptr ? m_pNode->GetParentNode() : nullptr;
       node != nullptr; node = node->GetParentNode()) {
    const auto* const container = dynamic_cast<const CSndRandomSequenceContainer*>(node);
    if (container == nullptr) {
      continue;
    }
    const uint8_t mode = container->GetTransitionMode();
    if (mode == 1 || mode == 2 || mode == 5 || (mode == 4 && (m_chainFlags & kFirstPlay) == 0)) {
      return true;
    }
  }
  return false;
}

void CSndContinuousPlaybackInstance::SeekTimeAbsolute(uint32_t ms, bool snapToMarker) {
  // A refused seek is dropped without any notice to the caller.
  if (!SeeksRefused()) {
    CSndPlaybackInstance::SeekTimeAbsolute(ms, snapToMarker);
  }
}

void CSndContinuousPlaybackInstance::SeekPercent(float fraction, bool snapToMarker) {
  if (!SeeksRefused()) {
    CSndPlaybackInstance::SeekPercent(fraction, snapToMarker);
  }
}
