#pragma once
// What switch and layer containers share when they play several children continuously:
// the lists they opened for their children, each with the number of children still on
// it, so that the chain above goes on once the last of them has ended.

#include <cstdint>

#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/nodes/CSndParentNode.h"

class CSndContinuationList;
struct SndContinueListItem;

class CSndMultiPlayNode : public CSndParentNode {
public:
  ~CSndMultiPlayNode() override;

  // One more child on the list (the first makes its entry, with a reference).
  // SND_Fail when it cannot be recorded.
  SNDRESULT AddContinuationList(CSndContinuationList* list);
  // One child on the list has ended. Null while others remain, or when the list is not
  // recorded; for the last, the list to continue with (its reference handed to the
  // caller), unless the container still plays something.
  [[nodiscard]] CSndContinuationList* ReleaseContinuationList(CSndContinuationList* list);
  // Forgets the list whatever its count.
  void RemoveContinuationList(CSndContinuationList* list);
  // Appends to `list` the level at which this container plays its children, with a new
  // list for them (returned with a reference of the caller's, and recorded once).
  // SND_InsufficientMemory when the request carries no list or nothing can be made.
  SNDRESULT OpenSubChain(CSndContinuationList* list, CSndContinuationList*& subList);

  uint32_t GetNumContinuationLists() const { return m_lists.Count(); }
  // The count of the list; 0 when not recorded.
  uint32_t GetContinuationCount(const CSndContinuationList* list) const;

protected:
  using CSndParentNode::CSndParentNode;
  // Whether something of the container still plays, which holds a chain back.
  virtual bool StillPlays() const { return false; }
  // Room for the first lists.
  bool ReserveContinuationLists() { return m_lists.Reserve(kPreallocatedLists); }

private:
  static constexpr uint32_t kPreallocatedLists = 16;
  struct Entry {
    CSndContinuationList* list;
    uint32_t count;
  };
  SndPoolArray<Entry> m_lists;
};
