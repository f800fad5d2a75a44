/*
 * Bypasses effects on a target node or resets their bypass, on the target or over all changed
 * nodes. Loading stores the bypass switch, the effect mask and the exceptions; Execute then picks
 * the scope from the full action type. The wide resets hand a ResetRun to a node walk, which calls
 * ResetOne for each node.
 */
#include "sound/hierarchy/actions/CSndActionBypassFX.h"

#include "platform/system/ByteReader.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/hierarchy/actions/SndActionCreate.h"
#include "sound/hierarchy/actions/SndActionScopes.h"

CSndAction* CSndActionBypassFX::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionBypassFX>(type, id);
}

SNDRESULT CSndActionBypassFX::SetActionParams(plat::ByteReader& reader) {
  uint8_t bypass = 0;
  uint8_t mask = 0;
  if (!reader.U8(bypass) || !reader.U8(mask)) {
    return SND_Fail;
  }
  m_bBypass = bypass != 0;
  m_effectMask = mask;
  return SetExceptParams(reader);
}

namespace {

struct ResetRun {
  uint32_t mask;
  CSndRegisteredObj* gameObj;
  SndElementIDList except;
};

void ResetOne(CSndParameterNodeBase& node, void* argument) {
  const auto& run = *static_cast<const ResetRun*>(argument);
  if (!run.except.Contains(node.GetID())) {
    node.ResetBypassFX(run.mask, run.gameObj);
  }
}

} // namespace

SNDRESULT CSndActionBypassFX::Execute(SndPendingAction& record) {
  CSndRegisteredObj* const gameObj = record.pGameObj;
  const uint32_t mask = m_effectMask;
  switch (GetActionType()) {
  case 0x70010:
  case 0x70011:
  case 0x80010:
  case 0x80011: {
    CSndParameterNodeBase* const node = SndActionFindNode(GetElementID());
    if (node == nullptr) {
      break;
    }
    if (GetKind() == 0x70000) {
      // The mask goes in twice, so switching bypass off still names its effects: mask 0x05 gives
      // (5, 5) with bypass on and (0, 5) with it off.
      node->BypassFX(m_bBypass ? mask : 0u, mask, gameObj);
    } else {
      node->ResetBypassFX(mask, gameObj);
    }
    node->Release();
    break;
  }
  case 0x80020:
  case 0x80040: {
    // The walk gets a null game object here even if the record names one. The exception view
    // points into this action's own list, which must not change during the walk.
    ResetRun run{mask, nullptr, GetActionType() == 0x80040 ? GetExceptions() : SndElementIDList{}};
    SndActionForEachChangedNode(nullptr, &ResetOne, &run);
    break;
  }
  case 0x80021:
  case 0x80041:
    // Without a game object the record names none whose list could be walked.
    if (gameObj != nullptr) {
      ResetRun run{mask, gameObj, GetActionType() == 0x80041 ? GetExceptions() : SndElementIDList{}};
      SndActionForEachChangedNode(gameObj, &ResetOne, &run);
    }
    break;
  default:
    break;
  }
  return SND_Success;
}
