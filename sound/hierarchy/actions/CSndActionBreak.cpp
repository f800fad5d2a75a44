#include "sound/hierarchy/actions/CSndActionBreak.h"

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/hierarchy/actions/SndActionScopes.h"

SNDRESULT CSndActionBreak::Execute(SndPendingAction& record) {
  const SndUniqueID target = GetElementID();
  CSndParameterNodeBase* const node = SndActionFindNode(target);
  if (node == nullptr) {
    return SND_IdNotFound;
  }
  const SNDRESULT result = node->Break(record.pGameObj, target, 0);
  if (result == SND_Success && g_pAudioMgr != nullptr) {
    g_pAudioMgr->StopPendingPlayActions(target, record.pGameObj);
  }
  node->Release();
  return result;
}
