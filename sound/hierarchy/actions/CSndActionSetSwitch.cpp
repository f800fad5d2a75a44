/*
 * Stores a switch group and switch state at load, then sets them through the game-parameter
 * manager, not the state manager, for the record's game object.
 */
#include "sound/hierarchy/actions/CSndActionSetSwitch.h"

#include "platform/system/ByteReader.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

CSndAction* CSndActionSetSwitch::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionSetSwitch>(type, id);
}

SNDRESULT CSndActionSetSwitch::SetActionParams(plat::ByteReader& reader) {
  uint32_t first = 0;
  uint32_t second = 0;
  if (!reader.U32(first) || !reader.U32(second)) {
    return SND_Fail;
  }
  m_groupID = first;
  m_stateID = second;
  return SND_Success;
}

SNDRESULT CSndActionSetSwitch::Execute(SndPendingAction& record) {
  if (g_pRTPCMgr != nullptr) {
    // The manager's result is dropped on purpose, so a switch that could not be set still counts
    // as SND_Success.
    static_cast<void>(g_pRTPCMgr->SetSwitchInternal(m_groupID, m_stateID, record.pGameObj));
  }
  return SND_Success;
}
