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
    DestroyItem(item, true);
  }
  m_items.Term();
}

uint32_t CSndContinuationList::Release() {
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
  return Last();
}

void CSndContinuationList::Pop() {
  if (!m_items.Empty()) {
    DestroyItem(m_items[m_items.Count() - 1], false);
    m_items.Erase(m_items.Count() - 1);
  }
}

void CSndContinuationList::Clear() {
  while (!m_items.Empty()) {
    Pop();
  }
}

void CSndContinuationList::DestroyItem(SndContinueListItem& item, bool withdraw) {
  if (item.pSubList != nullptr) {
    // The list that opened the sub-chain is going: the container forgets it.
    if (withdraw && item.pMultiPlayNode != nullptr) {
      item.pMultiPlayNode->RemoveContinuationList(item.pSubList);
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
