#include "sound/hierarchy/actions/CSndActionStop.h"

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/SndPendingAction.h"

SNDRESULT CSndActionStop::Execute(SndPendingAction& record) {
  CSndRegisteredObj* const gameObj = record.pGameObj;
  const SndUniqueID target = GetElementID();
  switch (GetActionType()) {
  case 0x1010:
    // A stop of the target for every game object also drops what of it waits paused.
    if (g_pAudioMgr != nullptr) {
      g_pAudioMgr->ClearPendingItems(target);
      g_pAudioMgr->ClearPausedPendingItems(target);
    }
    [[fallthrough]];
  case 0x1011: {
    const SNDRESULT result = ExecOnTarget(SndNodeActionKind::Stop, gameObj);
    if (result != SND_IdNotFound && g_pAudioMgr != nullptr) {
      g_pAudioMgr->StopPendingActions(target, gameObj);
    }
    return result;
  }
  case 0x1020:
  case 0x1021:
    ExecOnAll(SndNodeActionKind::Stop, gameObj);
    // Every element's waiting actions: no node bears the ID 0 that actions on everything
    // name, so the target's records alone would let a delayed play start after the stop.
    if (g_pAudioMgr != nullptr) {
      g_pAudioMgr->StopPendingActionsAllExcept(gameObj, SndElementIDList{});
    }
    return SND_Success;
  case 0x1040:
  case 0x1041:
    ExecOnAllExcept(SndNodeActionKind::Stop, gameObj);
    if (g_pAudioMgr != nullptr) {
      g_pAudioMgr->StopPendingActionsAllExcept(gameObj, GetExceptions());
    }
    return SND_Success;
  default:
    return SND_Success;
  }
}
