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
  // The request goes down the hierarchy from the target: every active sound below it lets
  // its instances play to their end toward the target, and containers let go what they
  // hold of those plays.
  SndNodeActionParams params;
  params.kind = SndNodeActionKind::Break;
  params.gameObj = record.pGameObj;
  params.breakTargetID = target;
  const SNDRESULT result = node->ExecuteAction(params);
  if (result == SND_Success && g_pAudioMgr != nullptr) {
    g_pAudioMgr->StopPendingPlayActions(target, record.pGameObj);
  }
  node->Release();
  return result;
}
