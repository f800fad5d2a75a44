/*
 * Keeps pending actions in key order on nodes recycled through a free list. Init carves the first
 * block into free nodes, Insert takes one and links it in place, and RemoveAfter hands it back, so
 * memory returns to the pool only in Term, a whole block at a time.
 */
#include "sound/core/audio/CSndPendingList.h"

#include "sound/core/memory/MemoryMgr.h"

namespace {

// Nodes follow the block's header, which keeps them aligned as nodes.
constexpr uint32_t kHeaderSize = sizeof(CSndPendingList::Entry);

} // namespace

SNDRESULT CSndPendingList::Init(uint32_t initialNodes) {
  Term();
  m_blockNodes = initialNodes == 0 ? 1 : initialNodes;
  return Grow(m_blockNodes) ? SND_Success : SND_InsufficientMemory;
}

void CSndPendingList::Term() {
  while (m_pBlocks != nullptr) {
    Block* const next = m_pBlocks->pNext;
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pBlocks);
    m_pBlocks = next;
  }
  m_pFirst = nullptr;
  m_pLast = nullptr;
  m_pFree = nullptr;
  m_count = 0;
}

bool CSndPendingList::Grow(uint32_t nodes) {
  auto* const memory =
      static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, kHeaderSize + nodes * sizeof(Entry)));
  if (memory == nullptr) {
    return false;
  }
  auto* const block = reinterpret_cast<Block*>(memory);
  block->pNext = m_pBlocks;
  m_pBlocks = block;
  auto* const entries = reinterpret_cast<Entry*>(memory + kHeaderSize);
  for (uint32_t i = 0; i < nodes; ++i) {
    entries[i].pNext = m_pFree;
    m_pFree = &entries[i];
  }
  return true;
}

bool CSndPendingList::Insert(uint32_t key, SndPendingAction* action) {
  if (m_pFree == nullptr && !Grow(m_blockNodes)) {
    return false;
  }
  Entry* const entry = m_pFree;
  m_pFree = entry->pNext;
  entry->key = key;
  entry->pAction = action;
  // Most records join behind every other: start the search at the end then.
  Entry** link = m_pLast != nullptr && m_pLast->key <= key ? &m_pLast->pNext : &m_pFirst;
  // Passing equal keys too keeps them in order of arrival: with keys 3, 5, 5, 8 a new 5 lands just
  // before the 8. A new 8 starts at the last node's null link and needs no walk.
  while (*link != nullptr && (*link)->key <= key) {
    link = &(*link)->pNext;
  }
  entry->pNext = *link;
  *link = entry;
  if (entry->pNext == nullptr) {
    m_pLast = entry;
  }
  ++m_count;
  return true;
}

SndPendingAction* CSndPendingList::RemoveAfter(Entry* previous) {
  Entry** const link = previous == nullptr ? &m_pFirst : &previous->pNext;
  Entry* const entry = *link;
  if (entry == nullptr) {
    return nullptr;
  }
  *link = entry->pNext;
  // With the last entry gone its predecessor becomes the tail, or null when the list is now empty;
  // otherwise Insert would link new entries behind a node on the free list.
  if (entry == m_pLast) {
    m_pLast = previous;
  }
  entry->pNext = m_pFree;
  m_pFree = entry;
  --m_count;
  return entry->pAction;
}
