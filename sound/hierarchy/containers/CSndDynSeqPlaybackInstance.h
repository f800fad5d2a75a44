#pragma once
// The instance of one item of a dynamic sequence: a continuous instance whose next item
// is the sequence's next, and that, when its sound has ended well, tells the game
// (through the playing manager) that the item is done, with the item's custom
// information.

#include "sound/hierarchy/containers/CSndContinuousPlaybackInstance.h"

class CSndDynamicSequence;

class CSndDynSeqPlaybackInstance final : public CSndContinuousPlaybackInstance {
public:
  // `sequence` makes the items' instances and gives the next items (a reference taken);
  // `itemID` is the node the sequence's item names (this node, or a container above it).
  CSndDynSeqPlaybackInstance(CSndParameterNodeBase& node, CSndSource* source, const SndPlaybackParams& params,
                             uint32_t sequenceID, const SndPriorityRecord& priority,
                             CSndDynamicSequence& sequence, SndUniqueID itemID, void* customInfo);
  ~CSndDynSeqPlaybackInstance() override;

  // Reason 0: the end-of-item notification, unless the item is a container whose next
  // child follows; then the continuous instance's Term.
  void Term(uint32_t reason) override;
  // Once the item's own levels have nothing more, the sequence moves on: a sample-accurate
  // sequence as soon as the voice starts, so that the next voice goes on from this one's
  // last sample; any other at the item's end, so that items the game adds meanwhile
  // follow, after their delay.
  void PrepareNext(bool waitForTriggerRate) override;

private:
  // The next child of the item's own container, when it is one that plays continuously.
  void PrepareInItem(bool waitForTriggerRate);

  CSndDynamicSequence* m_pSequence;
  SndUniqueID m_itemID;
  void* m_pCustomInfo;
  bool m_nextInItem = false;    // the next comes from the item's own container
  bool m_sequenceAsked = false; // the sequence has moved on
};
