#include "sound/hierarchy/containers/CSndDynSeqPlaybackInstance.h"

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndPlayingMgr.h"

void CSndDynSeqPlaybackInstance::Term(uint32_t reason) {
  if (reason == 0 && g_pPlayingMgr != nullptr && GetNode() != nullptr) {
    g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(GetPlayingID(), GetNode()->GetID(), m_pCustomInfo);
  }
  CSndContinuousPlaybackInstance::Term(reason);
}
