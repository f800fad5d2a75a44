/*
 * Pauses playing sounds through the inherited Exec helpers, then pauses the audio manager's
 * pending actions over the same scope. Types outside the three scopes do nothing and succeed.
 */
#include "sound/hierarchy/actions/CSndActionPause.h"

#include "platform/system/ByteReader.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

CSndAction* CSndActionPause::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionPause>(type, id);
}

SNDRESULT CSndActionPause::SetSpecificParams(plat::ByteReader& reader) {
  uint32_t flag = 0;
  // The flag's 4 bytes and the 12 skipped make up the 16-byte specific block; the exception list
  // is read right after it.
  if (!reader.U32(flag) || !reader.Skip(12)) {
    return SND_Fail;
  }
  m_bPausePendingResumes = flag != 0;
  return SND_Success;
}

SNDRESULT CSndActionPause::Execute(SndPendingAction& record) {
  CSndRegisteredObj* const gameObj = record.pGameObj;
  const SndUniqueID target = GetElementID();
  switch (GetActionType()) {
  case 0x2010:
  case 0x2011: {
    const SNDRESULT result = ExecOnTarget(SndNodeActionKind::Pause, gameObj);
    // Only a missing target leaves the pending actions alone; any other result from the node, even
    // a failure, still pauses them.
    if (result != SND_IdNotFound && g_pAudioMgr != nullptr) {
      g_pAudioMgr->PausePendingActions(target, gameObj, m_bPausePendingResumes);
    }
    return result;
  }
  case 0x2020:
  case 0x2021:
    ExecOnAll(SndNodeActionKind::Pause, gameObj);
    if (g_pAudioMgr != nullptr) {
      // An empty list spares nothing, so this scope shares the call used with exceptions below.
      g_pAudioMgr->PausePendingActionsAllExcept(gameObj, SndElementIDList{}, m_bPausePendingResumes);
    }
    return SND_Success;
  case 0x2040:
  case 0x2041:
    ExecOnAllExcept(SndNodeActionKind::Pause, gameObj);
    if (g_pAudioMgr != nullptr) {
      g_pAudioMgr->PausePendingActionsAllExcept(gameObj, GetExceptions(), m_bPausePendingResumes);
    }
    return SND_Success;
  default:
    return SND_Success;
  }
}
