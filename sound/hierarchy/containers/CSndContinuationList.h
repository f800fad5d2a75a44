#pragma once
// The state of a continuous play as it travels from item to item: level by level, the
// container walked and where it stands in its playlist. A switch or layer container
// that plays several children continuously opens a list of its own for them (a
// sub-chain); the first level of the child's list names that container and the chain
// above, which goes on once the last of the container's children has ended.

#include <atomic>
#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/containers/SndContainerPlaylist.h"

class CSndContinuationList;
class CSndMultiPlayNode;
class CSndParameterNodeBase;

struct SndContinueListItem {
  CSndParameterNodeBase* pContainer = nullptr; // one reference
  SndPlaylistState* pState = nullptr;          // the level's own playlist state, owned
  SndLoopRecord loop;
  CSndMultiPlayNode* pMultiPlayNode = nullptr; // the container that opened a sub-chain here
  CSndContinuationList* pSubList = nullptr;    // the chain above it; one reference
};

class CSndContinuationList {
public:
  // A new list with one reference; null when the pool has no room.
  [[nodiscard]] static CSndContinuationList* Create();

  uint32_t AddRef() { return m_refCount.fetch_add(1) + 1; }
  // The last release withdraws every sub-chain from the container that opened it and
  // destroys the items and the list.
  uint32_t Release();

  // A new empty level at the end; null when the list cannot grow.
  SndContinueListItem* Append();
  // Destroys the last level. A level that opened a sub-chain withdraws its child from
  // the container's count, unless the level ended through ReleaseLevel.
  void Pop();
  // The last level, which opened a sub-chain, has ended: its container hears so, and the
  // level goes. The chain above to continue with (a reference handed to the caller), or
  // null while other children of the container still carry it.
  [[nodiscard]] CSndContinuationList* ReleaseLevel();
  // Destroys every level.
  void Clear();
  SndContinueListItem* Last() { return m_items.Empty() ? nullptr : &m_items[m_items.Count() - 1]; }
  uint32_t Count() const { return m_items.Count(); }
  bool Empty() const { return m_items.Empty(); }
  SndContinueListItem& operator[](uint32_t index) { return m_items[index]; }

  // Made through Create and gone at the last Release.
  CSndContinuationList() = default;
  ~CSndContinuationList();
  CSndContinuationList(const CSndContinuationList&) = delete;
  CSndContinuationList& operator=(const CSndContinuationList&) = delete;

private:
  static void DestroyItem(SndContinueListItem& item);

  SndPoolArray<SndContinueListItem> m_items;
  std::atomic<uint32_t> m_refCount{1};
};
