/*
 * Reads a game-parameter ID and value, then hands them to the game-parameter manager together with
 * the record's game object, which may be null.
 */
#include "sound/hierarchy/actions/CSndActionSetRTPC.h"

#include "platform/system/ByteReader.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

CSndAction* CSndActionSetRTPC::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionSetRTPC>(type, id);
}

SNDRESULT CSndActionSetRTPC::SetActionParams(plat::ByteReader& reader) {
  uint32_t first = 0;
  float second = 0.0f;
  if (!reader.U32(first) || !reader.F32(second)) {
    return SND_Fail;
  }
  m_rtpcID = first;
  m_value = second;
  return SND_Success;
}

SNDRESULT CSndActionSetRTPC::Execute(SndPendingAction& record) {
  // Without a manager this reports SND_Fail, and otherwise the manager's own result reaches the
  // caller.
  return g_pRTPCMgr != nullptr ? g_pRTPCMgr->SetRTPCInternal(m_rtpcID, m_value, record.pGameObj) : SND_Fail;
}
