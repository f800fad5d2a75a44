#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"

class SndPendingAction;

// A singly linked list of pending actions kept sorted by a key (a launch frame, or a
// target element ID), entries of equal keys in the order they were added. Its nodes
// come from a free list that starts with a block of nodes from the default pool and
// grows a block at a time without limit, for as long as the pool has room. Used under
// the engine's main lock only.
class CSndPendingList {
public:
  struct Entry {
    Entry* pNext;
    uint32_t key;
    SndPendingAction* pAction;
  };

  CSndPendingList() = default;
  ~CSndPendingList() { Term(); }
  CSndPendingList(const CSndPendingList&) = delete;
  CSndPendingList& operator=(const CSndPendingList&) = delete;

  // The first block of `initialNodes` nodes; 52 when the pool has no room.
  SNDRESULT Init(uint32_t initialNodes);
  // Frees every node; the records still listed are the caller's to free first.
  void Term();

  // False when no node can be had; the list is then unchanged.
  bool Insert(uint32_t key, SndPendingAction* action);

  Entry* First() const { return m_pFirst; }
  bool Empty() const { return m_pFirst == nullptr; }
  uint32_t Count() const { return m_count; }

  // Unlinks the entry after `previous` (the first one when `previous` is null) and
  // returns its record; the node goes back to the free list.
  SndPendingAction* RemoveAfter(Entry* previous);

private:
  struct Block {
    Block* pNext;
  };
  bool Grow(uint32_t nodes);

  Entry* m_pFirst = nullptr;
  Entry* m_pLast = nullptr;
  Entry* m_pFree = nullptr;
  Block* m_pBlocks = nullptr;
  uint32_t m_count = 0;
  uint32_t m_blockNodes = 0;
};
