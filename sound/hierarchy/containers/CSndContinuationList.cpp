/*
 * Keeps the levels of a continuous play as a reference-counted stack. Append adds a level at the
 * end; Pop and ReleaseLevel take the last one off, and DestroyItem gives back what it held. A
 * sub-chain level reports to its container once, by release or by withdrawal.
 */
#include "sound/hierarchy/containers/CSndContinuationList.h"

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/containers/CSndMultiPlayNode.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"

namespace {

constexpr uint32_t kItemGrowth = 4;

} // namespace

CSndContinuationList* CSndContinuationList::Create() {
  return SndNew<CSndContinuationList>(g_DefaultPoolId);
}

CSndContinuationList::~CSndContinuationList() {
  for (SndContinueListItem& item : m_items) {
    DestroyItem(item);
  }
  m_items.Term();
}

uint32_t CSndContinuationList::Release() {
  // fetch_sub returns the count before the subtraction, so whoever takes it from 1 to 0 destroys
  // the list.
  const uint32_t count = m_refCount.fetch_sub(1) - 1;
  if (count == 0) {
    SndDelete(g_DefaultPoolId, this);
  }
  return count;
}

SndContinueListItem* CSndContinuationList::Append() {
  if (!m_items.Append(SndContinueListItem{}, kItemGrowth)) {
    return nullptr;
  }
  // Points into the array, so it should not be kept across another Append.
  return Last();
}

void CSndContinuationList::Pop() {
  if (!m_items.Empty()) {
    DestroyItem(m_items[m_items.Count() - 1]);
    m_items.Erase(m_items.Count() - 1);
  }
}

CSndContinuationList* CSndContinuationList::ReleaseLevel() {
  SndContinueListItem* const item = Last();
  if (item == nullptr) {
    return nullptr;
  }
  CSndContinuationList* back = nullptr;
  if (item->pMultiPlayNode != nullptr && item->pSubList != nullptr) {
    back = item->pMultiPlayNode->ReleaseContinuationList(item->pSubList);
    item->pMultiPlayNode = nullptr; // released already: not withdrawn again
  }
  // pSubList is still set, so this drops the level's reference to the chain above.
  Pop();
  return back;
}

void CSndContinuationList::Clear() {
  while (!m_items.Empty()) {
    Pop();
  }
}

void CSndContinuationList::DestroyItem(SndContinueListItem& item) {
  if (item.pSubList != nullptr) {
    // A child's list goes before its share of the chain ended: it was stopped, and the
    // chain above no longer waits for it.
    if (item.pMultiPlayNode != nullptr) {
      // Comes before the Release below, which may destroy the list being named.
      item.pMultiPlayNode->WithdrawContinuationList(item.pSubList);
    }
    item.pSubList->Release();
    item.pSubList = nullptr;
  }
  CSndRandomSequenceContainer::DestroyState(item.pState);
  item.pState = nullptr;
  if (item.pContainer != nullptr) {
    item.pContainer->Release();
    item.pContainer = nullptr;
  }
}
