/*
 * Forwards the target ID, used as a trigger ID and not looked up as a node, to the state manager.
 */
#include "sound/hierarchy/actions/CSndActionTrigger.h"

#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/syncs/CSndStateMgr.h"

SNDRESULT CSndActionTrigger::Execute(SndPendingAction& record) {
  if (g_pStateMgr != nullptr) {
    g_pStateMgr->Trigger(GetElementID(), record.pGameObj);
  }
  return SND_Success;
}
