/*
 * Finds the target node, switches its use of state values according to the action's type, and
 * releases the reference the lookup gave; a missing node still counts as success.
 */
#include "sound/hierarchy/actions/CSndActionUseState.h"

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/hierarchy/actions/SndActionScopes.h"

SNDRESULT CSndActionUseState::Execute(SndPendingAction& /*record*/) {
  CSndParameterNodeBase* const node = SndActionFindNode(GetElementID());
  if (node != nullptr) {
    // SetUseState recomputes the node's state values.
    node->SetUseState(GetActionType() == 0x10010);
    node->Release();
  }
  return SND_Success;
}
