#pragma once
// The instance of one item of a dynamic sequence: a continuous instance that, when its
// sound has ended well, tells the game (through the playing manager) that the item is
// done, with the item's custom information.

#include "sound/hierarchy/containers/CSndContinuousPlaybackInstance.h"

class CSndDynSeqPlaybackInstance final : public CSndContinuousPlaybackInstance {
public:
  CSndDynSeqPlaybackInstance(CSndParameterNodeBase& node, CSndSource* source, const SndPlaybackParams& params,
                             uint32_t sequenceID, const SndPriorityRecord& priority,
                             CSndParameterNodeBase* creator, void* customInfo)
      : CSndContinuousPlaybackInstance(node, source, params, sequenceID, priority, creator),
        m_pCustomInfo(customInfo) {}

  // Reason 0: the end-of-item notification; then the continuous instance's Term.
  void Term(uint32_t reason) override;

private:
  void* m_pCustomInfo;
};
