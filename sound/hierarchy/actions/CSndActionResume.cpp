/*
 * Resumes in two steps: the nodes in the action's scope are told to resume first, then the audio
 * manager resumes the paused pending actions that the same scope covers. The type picks the scope,
 * and a type outside the six listed does nothing yet still returns SND_Success.
 */
#include "sound/hierarchy/actions/CSndActionResume.h"

#include "platform/system/ByteReader.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

CSndAction* CSndActionResume::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionResume>(type, id);
}

SNDRESULT CSndActionResume::SetSpecificParams(plat::ByteReader& reader) {
  uint32_t flag = 0;
  // Both reads must succeed before the flag is stored, so a short block leaves m_bFlag as it was.
  if (!reader.U32(flag) || !reader.Skip(12)) {
    return SND_Fail;
  }
  m_bFlag = flag != 0;
  return SND_Success;
}

SNDRESULT CSndActionResume::Execute(SndPendingAction& record) {
  CSndRegisteredObj* const gameObj = record.pGameObj;
  const SndUniqueID target = GetElementID();
  switch (GetActionType()) {
  case 0x3010:
  case 0x3011: {
    const SNDRESULT result = ExecOnTarget(SndNodeActionKind::Resume, gameObj);
    // Only a missing target skips the pending actions; with another failure they are still
    // resumed, and the node's result is returned.
    if (result != SND_IdNotFound && g_pAudioMgr != nullptr) {
      g_pAudioMgr->ResumePausedPendingActions(target, gameObj, m_bFlag);
    }
    return result;
  }
  case 0x3020:
  case 0x3021:
    ExecOnAll(SndNodeActionKind::Resume, gameObj);
    if (g_pAudioMgr != nullptr) {
      // The empty list excepts nothing, so every element is covered.
      g_pAudioMgr->ResumePausedPendingActionsAllExcept(gameObj, SndElementIDList{}, m_bFlag);
    }
    return SND_Success;
  case 0x3040:
  case 0x3041:
    ExecOnAllExcept(SndNodeActionKind::Resume, gameObj);
    if (g_pAudioMgr != nullptr) {
      g_pAudioMgr->ResumePausedPendingActionsAllExcept(gameObj, GetExceptions(), m_bFlag);
    }
    return SND_Success;
  default:
    return SND_Success;
  }
}
