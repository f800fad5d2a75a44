/*
 * Counts how many children still play below a chain and lets the chain go on when none is left.
 * PlayOnSubChain has OpenSubChain take a hold in m_lists and make the child's list, then plays the
 * child on it. A child's end comes back through ReleaseContinuationList or ContinueAfterChild, a
 * child that left early through WithdrawContinuationList; these drop the hold in DropHold. An
 * entry carries one reference on its list whatever its count, so whoever drops the last hold must
 * release that reference or hand it on.
 */
#include "sound/hierarchy/containers/CSndMultiPlayNode.h"

#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/hierarchy/containers/CSndActionPlayAndContinue.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"

namespace {

// Several children that each go on need the chain's list to join.
constexpr const char* kNoChainMessage =
    "Playback failed, known issue WG-15729. Multiple simultaneous playback in multiple continuous mode "
    "currently unsupported.";
constexpr uint32_t kSndMonitorErrorLevel = 2;

} // namespace

CSndMultiPlayNode::~CSndMultiPlayNode() {
  for (const Entry& entry : m_lists) {
    entry.list->Release();
  }
  m_lists.Term();
}

SNDRESULT CSndMultiPlayNode::AddContinuationList(CSndContinuationList* list) {
  for (Entry& entry : m_lists) {
    if (entry.list == list) {
      ++entry.count;
      entry.goOnWhenLeft = false;
      return SND_Success;
    }
  }
  if (!m_lists.Append(Entry{list, 1, false}, kPreallocatedLists)) {
    return SND_Fail;
  }
  // Taken once the entry is in the array, so a failed append leaves the list's references as they
  // were.
  list->AddRef();
  return SND_Success;
}

bool CSndMultiPlayNode::DropHold(const CSndContinuationList* list, bool& goOnWhenLeft) {
  for (uint32_t i = 0; i < m_lists.Count(); ++i) {
    Entry& entry = m_lists[i];
    if (entry.list != list) {
      continue;
    }
    // With three children on the chain, two calls take the count from 3 to 1 and answer false; the
    // third erases the entry and answers true.
    if (entry.count > 1) {
      --entry.count;
      return false;
    }
    goOnWhenLeft = entry.goOnWhenLeft;
    m_lists.Erase(i);
    return true;
  }
  return false;
}

CSndContinuationList* CSndMultiPlayNode::ReleaseContinuationList(CSndContinuationList* list) {
  bool goOnWhenLeft = false;
  if (!DropHold(list, goOnWhenLeft)) {
    return nullptr;
  }
  // The hold is already gone here, so a later call with the same list finds no entry and gives
  // null.
  if (StillPlays()) {
    list->Release();
    return nullptr;
  }
  return list;
}

void CSndMultiPlayNode::RemoveContinuationList(CSndContinuationList* list) {
  for (uint32_t i = 0; i < m_lists.Count(); ++i) {
    if (m_lists[i].list == list) {
      m_lists.Erase(i);
      list->Release();
      return;
    }
  }
}

void CSndMultiPlayNode::WithdrawContinuationList(CSndContinuationList* list) {
  bool goOnWhenLeft = false;
  if (!DropHold(list, goOnWhenLeft)) {
    return;
  }
  // Comes before the release, as the entry's reference may be the last one on the list.
  if (goOnWhenLeft) {
    GoOnAfterLeft(list);
  }
  list->Release();
}

void CSndMultiPlayNode::GoOnWhenLeft(CSndContinuationList* list) {
  for (Entry& entry : m_lists) {
    if (entry.list == list) {
      entry.goOnWhenLeft = true;
      return;
    }
  }
}

uint32_t CSndMultiPlayNode::GetContinuationCount(const CSndContinuationList* list) const {
  for (const Entry& entry : m_lists) {
    if (entry.list == list) {
      return entry.count;
    }
  }
  return 0;
}

SNDRESULT CSndMultiPlayNode::OpenSubChain(CSndContinuationList* list, CSndContinuationList*& subList) {
  subList = nullptr;
  if (list == nullptr) {
    SND::Monitor::PostString(kNoChainMessage, kSndMonitorErrorLevel);
    return SND_InsufficientMemory;
  }
  CSndContinuationList* const opened = CSndContinuationList::Create();
  if (opened == nullptr) {
    return SND_InsufficientMemory;
  }
  SndContinueListItem* const item = opened->Append();
  // Append is tried first, so that its failure leaves no hold to take back. The item names nothing
  // yet, so releasing the new list is the whole undo.
  if (item == nullptr || AddContinuationList(list) != SND_Success) {
    opened->Release();
    return SND_InsufficientMemory;
  }
  item->pContainer = this;
  AddRef();
  // The child's own levels loop as the level that holds this container.
  item->loop = list->Empty() ? SndLoopRecord{} : list->Last()->loop;
  item->pMultiPlayNode = this;
  item->pSubList = list;
  // The item's own reference, beside the entry's: three children below one chain make one entry
  // with count 3 and four references.
  list->AddRef();
  subList = opened;
  return SND_Success;
}

SNDRESULT CSndMultiPlayNode::PlayOnSubChain(CSndParameterNodeBase& child, const SndPlaybackParams& params,
                                            CSndContinuationList* list, uint32_t pauseCount) {
  CSndContinuationList* subList = nullptr;
  const SNDRESULT opened = OpenSubChain(list, subList);
  if (opened != SND_Success) {
    return opened;
  }
  SndContinuousContext subContext;
  subContext.pList = subList;
  subContext.pauseCount = pauseCount;
  // A copy, so that what the child writes into its request does not reach the caller's. The
  // context it points to lives on this stack and is gone once this method returns.
  SndPlaybackParams request = params;
  request.continuousKind = 1;
  request.pContinuousContext = &subContext;
  const SNDRESULT result = child.Play(request);
  // A child that did not start leaves the chain with this last reference.
  subList->Release();
  return result;
}

SNDRESULT CSndMultiPlayNode::ContinueAfterChild(SndPlaybackParams& params) {
  SndContinuousContext* const context = params.pContinuousContext;
  if (context == nullptr || context->pList == nullptr) {
    return SND_Fail;
  }
  CSndContinuationList* const back = ReleaseContinuationList(context->pList);
  if (back == nullptr) {
    return SND_Success; // other children still carry the chain
  }
  // The chain goes on from a copy of what the child was handed, the path with it.
  SndContinuousContext copy = *context;
  copy.pList = back;
  copy.AddRefPath();
  SndPlaybackParams request = params;
  request.pContinuousContext = &copy;
  const SNDRESULT result = PlayAndContinue(request);
  copy.ReleasePath();
  back->Release();
  return result == SND_NotHandled ? SND_Success : result;
}

SNDRESULT CSndMultiPlayNode::PlayAndContinue(SndPlaybackParams& params) {
  return SndPlayAndContinue(params);
}
