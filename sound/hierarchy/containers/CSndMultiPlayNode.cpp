#include "sound/hierarchy/containers/CSndMultiPlayNode.h"

#include "sound/hierarchy/containers/CSndContinuationList.h"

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
      return SND_Success;
    }
  }
  if (!m_lists.Append(Entry{list, 1}, kPreallocatedLists)) {
    return SND_Fail;
  }
  list->AddRef();
  return SND_Success;
}

CSndContinuationList* CSndMultiPlayNode::ReleaseContinuationList(CSndContinuationList* list) {
  for (uint32_t i = 0; i < m_lists.Count(); ++i) {
    Entry& entry = m_lists[i];
    if (entry.list != list) {
      continue;
    }
    if (entry.count > 1) {
      --entry.count;
      return nullptr;
    }
    m_lists.Erase(i);
    if (StillPlays()) {
      list->Release();
      return nullptr;
    }
    return list;
  }
  return nullptr;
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
    // Several children each continuing on their own need the chain's list to join.
    return SND_InsufficientMemory;
  }
  const SndLoopRecord loop = list->Empty() ? SndLoopRecord{} : list->Last()->loop;
  CSndContinuationList* const opened = CSndContinuationList::Create();
  if (opened == nullptr) {
    return SND_InsufficientMemory;
  }
  SndContinueListItem* const item = list->Append();
  if (item == nullptr) {
    opened->Release();
    return SND_InsufficientMemory;
  }
  item->pContainer = this;
  AddRef();
  item->loop = loop;
  item->pMultiPlayNode = this;
  item->pSubList = opened;
  opened->AddRef();
  if (AddContinuationList(opened) != SND_Success) {
    list->Pop();
    opened->Release();
    return SND_InsufficientMemory;
  }
  subList = opened;
  return SND_Success;
}
