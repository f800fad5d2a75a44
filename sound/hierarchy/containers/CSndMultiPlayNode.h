#pragma once
// What switch and layer containers share when they play several children continuously:
// each child carries a list of its own whose first level names the chain above, and the
// container counts, per chain above, the children still on it, so that the chain goes on
// once the last of them has ended.

#include <cstdint>

#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/nodes/CSndParentNode.h"

class CSndContinuationList;
struct SndContinueListItem;
class CSndParameterNodeBase;
struct SndPlaybackParams;

class CSndMultiPlayNode : public CSndParentNode {
public:
  ~CSndMultiPlayNode() override;

  // One more child on the chain `list` (the first makes its entry, with a reference).
  // SND_Fail when it cannot be recorded.
  SNDRESULT AddContinuationList(CSndContinuationList* list);
  // One child on the chain has ended. Null while others remain, or when the list is not
  // recorded; for the last, the list to continue with (its reference handed to the
  // caller), unless the container still plays something.
  [[nodiscard]] CSndContinuationList* ReleaseContinuationList(CSndContinuationList* list);
  // Forgets the list whatever its count.
  void RemoveContinuationList(CSndContinuationList* list);
  // One child left the chain without ending it (it was stopped, or never started): the
  // count drops, and the last forgets the list without going on, unless the chain was
  // marked to go on once its children have left.
  void WithdrawContinuationList(CSndContinuationList* list);
  // The children still on the chain `list` were told to leave it (faded out, or left to
  // play to their end) and none replaces them: the chain goes on once the last has left,
  // however it leaves. A child that joins the chain later undoes the mark.
  void GoOnWhenLeft(CSndContinuationList* list);
  // Opens the list of one child that plays on its own below the chain `list`: its first
  // level names this container and the chain, and the chain counts one more child here.
  // Call it once per child. `subList` comes with a reference of the caller's.
  // SND_InsufficientMemory when the request carries no list (the monitor hears why) or
  // nothing can be made.
  SNDRESULT OpenSubChain(CSndContinuationList* list, CSndContinuationList*& subList);
  // Plays `child` with the request on a list of its own below the chain `list`, opened
  // with OpenSubChain; a child that does not start leaves the chain at once. What the
  // child's play gave, or OpenSubChain's failure.
  SNDRESULT PlayOnSubChain(CSndParameterNodeBase& child, const SndPlaybackParams& params,
                           CSndContinuationList* list, uint32_t pauseCount);
  // A child's share of the chain the request carries has ended without an instance to
  // hand it on: when it was the last, the chain above goes on with its next item.
  // SND_Success when nothing more is to be done or the next item was queued; the chain's
  // own failure otherwise.
  SNDRESULT ContinueAfterChild(SndPlaybackParams& params);
  // The next item of the chain the request carries.
  SNDRESULT PlayAndContinue(SndPlaybackParams& params) override;

  uint32_t GetNumContinuationLists() const { return m_lists.Count(); }
  // The count of the list; 0 when not recorded.
  uint32_t GetContinuationCount(const CSndContinuationList* list) const;

protected:
  using CSndParentNode::CSndParentNode;
  // Whether something of the container still plays, which holds a chain back.
  virtual bool StillPlays() const { return false; }
  // The last child of a chain marked with GoOnWhenLeft has left it: the chain goes on
  // with its next item. `list` is alive for the call.
  virtual void GoOnAfterLeft(CSndContinuationList* /*list*/) {}
  // Room for the first lists.
  bool ReserveContinuationLists() { return m_lists.Reserve(kPreallocatedLists); }

private:
  static constexpr uint32_t kPreallocatedLists = 16;
  struct Entry {
    CSndContinuationList* list;
    uint32_t count;
    bool goOnWhenLeft;
  };
  // One hold of `list` less. True when it was the last: the entry is gone, still holding
  // its reference, and `goOnWhenLeft` is what the entry said.
  bool DropHold(const CSndContinuationList* list, bool& goOnWhenLeft);

  SndPoolArray<Entry> m_lists;
};
