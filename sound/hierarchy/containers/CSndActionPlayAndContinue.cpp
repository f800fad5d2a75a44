/*
 * Carries a continuous container chain from one item to the next by means of delayed actions.
 * SndPlayAndContinue walks the continuation list from its last level, picks the next child and
 * queues an action that holds the list, the play history and the data of the posted play. When the
 * action's delay is over, Execute starts that child with a context made from what the action held,
 * so that its play can carry the chain on. Until then the action keeps references on the list, the
 * creator and the path and is a user of the fades given to it. BreakToNode moves a waiting action
 * past a node, or ends its chain.
 */
#include "sound/hierarchy/containers/CSndActionPlayAndContinue.h"

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/hierarchy/actions/SndActionCreate.h"
#include "sound/hierarchy/actions/SndPostedPlay.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/CSndContinuousPlaybackInstance.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"

namespace {

// In samples, like the result of SndMsToSamples, since either one goes to SetDelay. Used for a
// container whose transition mode is not kDelayTransitionMode.
constexpr uint32_t kDefaultDelaySamples = 10240;
constexpr uint32_t kSndLinearCurve = 4;
constexpr uint32_t kDelayTransitionMode = 3;

// A chain whose item plays nothing goes on with its next item at once when the delay is
// under a buffer, inside that item's play. Endless, over items that all play nothing (a
// switch value without children, say), it would go on inside itself until the stack ran
// out; past this many items in one go, the next waits for the next buffer, still walking
// the chain, so that an item that plays again later is heard.
constexpr uint32_t kMaxNestedContinues = 16;
// Raised around the call that may run an action on the spot, so it counts the continues nested on
// this thread's stack; an action that was merely queued leaves it as it was.
thread_local uint32_t t_nestedContinues = 0;

// Null for a level without a container or with one of another type. SndPlayAndContinue then
// answers SND_NotHandled, and BreakToNode ends the chain.
CSndRandomSequenceContainer* WalkedContainer(const SndContinueListItem& item) {
  return dynamic_cast<CSndRandomSequenceContainer*>(item.pContainer);
}

} // namespace

// The action takes its own reference on the list and the caller keeps its own. A null list gives
// an action without a chain; null comes back when no action could be made.
CSndActionPlayAndContinue* CSndActionPlayAndContinue::Create(CSndContinuationList* list) {
  auto* const action = static_cast<CSndActionPlayAndContinue*>(
      SndCreateAction<CSndActionPlayAndContinue>(kSndActionPlayAndContinue, 0));
  if (action != nullptr && list != nullptr) {
    list->AddRef();
    action->m_pList = list;
  }
  return action;
}

// Covers an action dropped before it ran; after a finished Execute the first three steps find
// nothing left. The fades are left because they hold a pointer to m_user, which goes with the
// action. The creator's reference is kept through Execute and ends here.
CSndActionPlayAndContinue::~CSndActionPlayAndContinue() {
  LeaveTransitions();
  ReleasePathInfo();
  DropList();
  if (m_pCreator != nullptr) {
    m_pCreator->Release();
  }
}

void CSndActionPlayAndContinue::DropList() {
  if (m_pList != nullptr) {
    m_pList->Release();
    m_pList = nullptr;
  }
}

void CSndActionPlayAndContinue::SetInstanceCreator(CSndPlaybackInstanceAware* creator) {
  // The new creator is referenced before the old one is released, so setting the same one again
  // cannot drop its last reference.
  if (creator != nullptr) {
    creator->AddRef();
  }
  if (m_pCreator != nullptr) {
    m_pCreator->Release();
  }
  m_pCreator = creator;
}

// Steps before the last are ignored: the record hears of a fade once, when it ends. The record is
// a plain pointer without a reference.
void CSndActionPlayAndContinue::RecordUser::TransitionUpdate(uint32_t target, float /*value*/,
                                                             bool lastStep) {
  if (lastStep && m_owner.m_pRecord != nullptr) {
    m_owner.m_pRecord->TransitionNotification(target);
  }
}

// The old transition is left first, so after a failed join the slot is null. One m_user serves
// both slots, so a transition that already knows it counts as joined. A null transition just
// empties the slot. m_pRecord is shared by both slots and follows the latest successful join.
SNDRESULT CSndActionPlayAndContinue::Hold(CSndTransition*& slot, CSndTransition* transition,
                                          SndPendingAction* record) {
  Leave(slot);
  if (transition == nullptr || g_pTransitionManager == nullptr) {
    return SND_Success;
  }
  const SNDRESULT joined = g_pTransitionManager->AddTransitionUser(transition, &m_user);
  if (joined != SND_Success && joined != SND_AlreadyTransitionUser) {
    return joined;
  }
  slot = transition;
  m_pRecord = record;
  return SND_Success;
}

void CSndActionPlayAndContinue::Leave(CSndTransition*& slot) {
  if (slot != nullptr && g_pTransitionManager != nullptr) {
    static_cast<void>(g_pTransitionManager->RemoveTransitionUser(slot, &m_user));
  }
  slot = nullptr;
}

void CSndActionPlayAndContinue::LeaveTransitions() {
  Leave(m_pFade);
  Leave(m_pPauseFade);
}

SNDRESULT CSndActionPlayAndContinue::SetFadeTransition(CSndTransition* transition, bool isStopFade,
                                                       SndPendingAction* record) {
  const SNDRESULT result = Hold(m_pFade, transition, record);
  // The bit is set whatever Hold returned, and the other fade's bit stays: flags 0x3 with
  // isStopFade false become 0x2.
  m_fadeFlags = static_cast<uint8_t>(isStopFade ? (m_fadeFlags | 0x1) : (m_fadeFlags & ~0x1));
  return result;
}

SNDRESULT CSndActionPlayAndContinue::SetPauseTransition(CSndTransition* transition, bool isPauseFade,
                                                        SndPendingAction* record) {
  const SNDRESULT result = Hold(m_pPauseFade, transition, record);
  m_fadeFlags = static_cast<uint8_t>(isPauseFade ? (m_fadeFlags | 0x2) : (m_fadeFlags & ~0x2));
  return result;
}

void CSndActionPlayAndContinue::UnsetPauseTransition() {
  Leave(m_pPauseFade);
}

// 0 clears m_pFade, another value m_pPauseFade. The bits in m_fadeFlags stay as they are.
void CSndActionPlayAndContinue::ForgetFade(uint32_t which) {
  // The transition ends on its own; it is not left.
  (which == 0 ? m_pFade : m_pPauseFade) = nullptr;
}

void CSndActionPlayAndContinue::SetPathInfo(const SndPathHandover& path) {
  // Referenced before the old path is released, so that being handed the path it already holds
  // does not let it go in between.
  if (path.pPath != nullptr && g_pPathManager != nullptr) {
    g_pPathManager->AddRefPath(path.pPath);
  }
  ReleasePathInfo();
  m_path = path;
}

void CSndActionPlayAndContinue::ReleasePathInfo() {
  if (m_path.pPath != nullptr && g_pPathManager != nullptr) {
    g_pPathManager->ReleasePath(m_path.pPath);
  }
  m_path = SndPathHandover{};
}

SNDRESULT CSndActionPlayAndContinue::Execute(SndPendingAction& record) {
  // A cross-fade: the item before fades out as the target fades in, both with curve 1
  // after an item of mode 2, else linear.
  SndFadeRequest fade{0, kSndLinearCurve};
  // Done before the target is looked up, so the previous item fades out even when the target is
  // gone. With m_crossFadeMs 500, a previous item of mode 2 gives {500, 1} and another mode {500,
  // 4}; the target's play gets the same pair.
  if (m_pPrevious != nullptr) {
    const auto* const previous = dynamic_cast<const CSndContinuousPlaybackInstance*>(m_pPrevious);
    fade = {m_crossFadeMs, previous != nullptr && previous->GetTransitionMode() == 2 ? 1u : kSndLinearCurve};
    m_pPrevious->StopWithFade(fade, true);
    m_pPrevious = nullptr;
  }
  auto* const node = static_cast<CSndParameterNodeBase*>(
      g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(GetElementID()));
  if (node == nullptr) {
    // A dynamic sequence's item does not end its sequence with it: the items after it
    // still play.
    if (auto* const sequence = dynamic_cast<CSndDynamicSequence*>(m_pCreator)) {
      sequence->PlayOnPastLostItem();
    }
    // The list, fades and path are still held on this return; the destructor lets them go.
    return SND_IdNotFound;
  }
  SndContinuousContext context;
  context.pList = m_pList;
  context.pauseCount = m_pauseCount;
  context.pFade = m_pFade;
  context.pPauseFade = m_pPauseFade;
  context.fadeIsStop = (m_fadeFlags & 0x1) != 0;
  context.pauseFadeIsPause = (m_fadeFlags & 0x2) != 0;
  context.path = m_path;
  // The context's own reference, apart from the action's. It is given back after Play through
  // context.pList, whatever that points to by then, or not at all if it is null.
  if (m_pList != nullptr) {
    m_pList->AddRef();
  }
  SndPlaybackParams params;
  // Comes before the chain's own values are set, so that those stand over what the posted play put
  // into the parameters.
  SndExternalSourceArray* const sources = SndTakePostedPlay(record, params);
  params.continuousKind = 1;
  params.pCreator = m_pCreator;
  params.transitionMs = fade.timeMs;
  params.curve = fade.curve;
  params.playHistory = m_history;
  params.startPaused = m_startPaused;
  params.pContinuousContext = &context;
  params.continuationID = m_sequenceID;
  params.firstPlay = m_firstPlay;

  const SNDRESULT result = node->Play(params);
  node->Release();
  // The target's instance has joined the fades it took over; the action lets them go,
  // and its hold on the path.
  LeaveTransitions();
  ReleasePathInfo();
  if (context.pList != nullptr) {
    context.pList->Release();
  }
  if (sources != nullptr) {
    sources->Release();
  }
  DropList();
  return result;
}

// Returns true when the chain has nothing more to play, and false when the action has been given a
// new child to play. Levels whose container is the node or lies under it are popped from the end
// of the list, then the level left on top is asked for its next child.
bool CSndActionPlayAndContinue::BreakToNode(SndUniqueID elementID, CSndRegisteredObj* gameObj) {
  if (m_pList == nullptr) {
    return true;
  }
  while (!m_pList->Empty()) {
    SndContinueListItem& item = *m_pList->Last();
    // A level with a sub-list gives up the whole chain: the emptied list leads to the true return
    // below.
    if (item.pSubList != nullptr) {
      m_pList->Clear();
      break;
    }
    if (item.pContainer == nullptr || !item.pContainer->IsOrIsChildOf(elementID)) {
      break;
    }
    // The history loses a level with each list level popped, so that the position written below
    // belongs to the container that is asked.
    if (m_history.depth > 0) {
      --m_history.depth;
    }
    SndPlayHistoryOps::UnwindToContinuous(m_history);
    m_pList->Pop();
  }
  if (!m_pList->Empty()) {
    SndContinueListItem& item = *m_pList->Last();
    if (CSndRandomSequenceContainer* const container = WalkedContainer(item)) {
      uint16_t index = 0;
      SndUniqueID childID = 0;
      CSndParameterNodeBase* const child =
          container->GetNextToPlayContinuous(gameObj, index, childID, item.pState, item.loop);
      if (child != nullptr) {
        // The ID is enough: Execute looks the node up again, and reports it if it has been
        // unloaded by then.
        child->Release();
        // The deepest level sits at depth - 1: depth 3 writes positions[2]. A depth of 0 or beyond
        // kMaxLevels has no slot and writes nothing.
        if (m_history.depth > 0 && m_history.depth <= SndPlayHistory::kMaxLevels) {
          m_history.positions[m_history.depth - 1] = index;
        }
        SetElementID(childID);
        return false;
      }
    }
  }
  DropList();
  return true;
}

// SND_Success means an action was handed to the audio manager, not that its item played.
// SND_NotHandled means a sub-list ended with no chain above to go on, or a level is of a type not
// walked here. SND_Fail covers a missing list, a chain with no next item, no audio manager and a
// failed allocation.
SNDRESULT SndPlayAndContinue(SndPlaybackParams& params) {
  auto* const context = params.pContinuousContext;
  CSndContinuationList* list = context != nullptr ? context->pList : nullptr;
  if (list == nullptr) {
    return SND_Fail;
  }
  list->AddRef(); // the walk's own: the list may change to the chain above
  // A copy, so the caller's parameters keep their history while levels are popped here.
  SndPlayHistory history = params.playHistory;
  SndPlayHistoryOps::UnwindToContinuous(history);
  SNDRESULT result = SND_Fail;
  while (!list->Empty()) {
    SndContinueListItem& item = *list->Last();
    if (item.pSubList != nullptr) {
      // The end of one child of a container that plays several: the chain above goes
      // on once the last of them has ended.
      CSndContinuationList* const above = list->ReleaseLevel();
      // Released after ReleaseLevel has been called on it, as this may be its last reference. The
      // walk goes on with the list above and releases that one at the end instead.
      list->Release();
      list = above;
      if (list == nullptr) {
        return SND_NotHandled;
      }
      continue;
    }
    CSndRandomSequenceContainer* const container = WalkedContainer(item);
    if (container == nullptr) {
      result = SND_NotHandled;
      break;
    }
    uint16_t index = 0;
    SndUniqueID childID = 0;
    CSndParameterNodeBase* const child =
        container->GetNextToPlayContinuous(params.gameObj, index, childID, item.pState, item.loop);
    // This container has run out: its level goes from both the list and the history, and the loop
    // asks the container above it.
    if (child == nullptr) {
      list->Pop();
      if (history.depth > 0) {
        --history.depth;
      }
      SndPlayHistoryOps::UnwindToContinuous(history);
      continue;
    }
    child->Release();
    if (g_pAudioMgr == nullptr) {
      break;
    }
    if (history.depth > 0 && history.depth <= SndPlayHistory::kMaxLevels) {
      history.positions[history.depth - 1] = index;
    }
    CSndActionPlayAndContinue* const action = CSndActionPlayAndContinue::Create(list);
    auto* const record = action != nullptr ? SndNew<SndPendingAction>(g_DefaultPoolId) : nullptr;
    if (record == nullptr) {
      if (action != nullptr) {
        action->Release();
      }
      break;
    }
    action->SetElementID(childID);
    action->SetPlayHistory(history);
    action->SetInstanceCreator(container);
    action->SetPauseCount(context->pauseCount);
    action->SetSequenceID(params.continuationID);
    action->SetInitialPlayFlag(params.firstPlay);
    if (params.startPaused != 0) {
      action->SetStartPaused();
    }
    uint32_t delay = container->GetTransitionMode() == kDelayTransitionMode
                         ? SndMsToSamples(container->GetTransitionTime(params.gameObj))
                         : kDefaultDelaySamples;
    // With 16 continues nested, a delay of 0 becomes kSndBufferFrames, which ends the nesting;
    // with 15 it stays 0.
    if (t_nestedContinues >= kMaxNestedContinues && delay < kSndBufferFrames) {
      delay = kSndBufferFrames;
    }
    static_cast<void>(action->SetDelay(delay, 0, 0));
    record->pAction = action;
    record->SetGameObject(params.gameObj);
    record->SetExternalSources(params.pExternalSources);
    for (uint32_t i = 0; i < 3; ++i) {
      record->customParams[i] = params.customParams[i];
    }
    record->playingID = params.playingID;
    ++t_nestedContinues;
    // The action may run inside this call and come back into this function through the item's
    // play, so the action and record must be fully filled in before it.
    g_pAudioMgr->EnqueueOrExecuteAction(record);
    --t_nestedContinues;
    // Gives up the reference from Create; the pending list holds its own.
    action->Release();
    result = SND_Success;
    break;
  }
  list->Release();
  return result;
}
