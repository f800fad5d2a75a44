#include "sound/hierarchy/containers/CSndDynSeqPlaybackInstance.h"

#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndPoolNew.h"

void CSndDynSeqPlaybackInstance::Term(uint32_t reason) {
  if (reason == 0 && g_pPlayingMgr != nullptr && GetNode() != nullptr) {
    g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(GetPlayingID(), GetNode()->GetID(), m_pCustomInfo);
  }
  CSndContinuousPlaybackInstance::Term(reason);
}

// The dynamic sequence makes its items' instances here, beside the instance it makes:
// the core that holds the sequence knows nothing of the voice pipeline.
CSndPlaybackInstance* CSndDynamicSequence::CreatePlaybackInstance(CSndSource* source,
                                                                  SndPlaybackParams& params,
                                                                  const SndPriorityRecord& priority) {
  CSndParameterNodeBase* const node =
      g_pUpperRenderer != nullptr ? g_pUpperRenderer->GetPlayingNode() : nullptr;
  if (node == nullptr) {
    return nullptr;
  }
  // A sample-accurate sequence keeps one ID for its voices; any other item has its own.
  uint32_t sequenceID = params.continuationID;
  if (sequenceID == 0) {
    sequenceID = SndNewContinuationID();
  }
  return SndNew<CSndDynSeqPlaybackInstance>(g_DefaultPoolId, *node, source, params, sequenceID, priority,
                                            nullptr, m_pStartingCustomInfo);
}
