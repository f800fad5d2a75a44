/*
 * Stores a state group and state when the action is loaded and passes both to the state manager
 * when it runs; the record is ignored, as a state is not set per game object here.
 */
#include "sound/hierarchy/actions/CSndActionSetState.h"

#include "platform/system/ByteReader.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

CSndAction* CSndActionSetState::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionSetState>(type, id);
}

SNDRESULT CSndActionSetState::SetActionParams(plat::ByteReader& reader) {
  uint32_t first = 0;
  uint32_t second = 0;
  if (!reader.U32(first) || !reader.U32(second)) {
    return SND_Fail;
  }
  m_groupID = first;
  m_stateID = second;
  return SND_Success;
}

SNDRESULT CSndActionSetState::Execute(SndPendingAction& /*record*/) {
  // Without a state manager nothing is set, yet the action still succeeds.
  if (g_pStateMgr != nullptr) {
    g_pStateMgr->SetStateInternal(m_groupID, m_stateID, false, false);
  }
  return SND_Success;
}
