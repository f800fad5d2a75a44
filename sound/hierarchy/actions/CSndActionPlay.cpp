/*
 * Starts a play on the target node from a posted action. Execute looks up the node with a
 * reference, takes the posted request into the play parameters, adds the fade and calls Play. Both
 * references are held until Play returns.
 */
#include "sound/hierarchy/actions/CSndActionPlay.h"

#include "platform/system/ByteReader.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/hierarchy/actions/SndActionCreate.h"
#include "sound/hierarchy/actions/SndPostedPlay.h"

CSndAction* CSndActionPlay::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionPlay>(type, id);
}

SNDRESULT CSndActionPlay::Execute(SndPendingAction& record) {
  auto* const node = static_cast<CSndParameterNodeBase*>(
      g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(GetElementID()));
  if (node == nullptr) {
    return SND_IdNotFound;
  }
  SndPlaybackParams params;
  // Fills params from the record, so the fields set below must come after it; the sources returned
  // may be null.
  SndExternalSourceArray* const sources = SndTakePostedPlay(record, params);
  params.continuousKind = 0;
  params.pCreator = node;
  params.transitionMs = GetTransitionTime();
  params.curve = GetCurve();
  params.playHistory.depth = 0;
  params.playHistory.continuousBits = 0;
  params.firstPlay = true;

  const SNDRESULT result = node->Play(params);
  node->Release();
  if (sources != nullptr) {
    sources->Release();
  }
  return result;
}

SNDRESULT CSndActionPlay::SetActionParams(plat::ByteReader& reader) {
  SNDRESULT result = ReadTransition(reader);
  if (result == SND_Success) {
    result = SetSpecificParams(reader);
  }
  if (result == SND_Success) {
    result = SetExceptParams(reader);
  }
  // The bank ID lies behind the exception list, so it is read only when the three steps before it
  // succeeded.
  if (result == SND_Success && !reader.U32(m_bankID)) {
    result = SND_Fail;
  }
  SetTypeFlags(kSndActionParamsRead);
  return result;
}
