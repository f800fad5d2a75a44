/*
 * Reads the parameter block shared by fading actions and turns an action into a request to one
 * node, to everything, or to everything but the exceptions. Each Exec helper fills a fresh record
 * from the fade, the curve and m_bFlag. The transition time is drawn at that moment, so a random
 * range can give another fade at each execution.
 */
#include "sound/hierarchy/actions/CSndActionActive.h"

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/hierarchy/actions/SndActionScopes.h"

SNDRESULT CSndActionActive::SetActionParams(plat::ByteReader& reader) {
  // Each step leaves the reader where the next block begins, so the order is the bank's layout and
  // a failed step ends the reading.
  SNDRESULT result = ReadTransition(reader);
  if (result == SND_Success) {
    result = SetSpecificParams(reader);
  }
  if (result == SND_Success) {
    result = SetExceptParams(reader);
  }
  return result;
}

SNDRESULT CSndActionActive::ExecOnTarget(SndNodeActionKind kind, CSndRegisteredObj* gameObj) {
  CSndParameterNodeBase* const node = SndActionFindNode(GetElementID());
  if (node == nullptr) {
    return SND_IdNotFound;
  }
  SndNodeActionParams params;
  params.kind = kind;
  params.gameObj = gameObj;
  params.transitionMs = GetTransitionTime();
  params.curve = GetCurve();
  params.resumeAll = m_bFlag;
  const SNDRESULT result = node->ExecuteAction(params);
  // Gives back the lookup's reference, only after the node has carried out the request.
  node->Release();
  return result;
}

void CSndActionActive::ExecOnAll(SndNodeActionKind kind, CSndRegisteredObj* gameObj) {
  SndActionOnDynamicSequences(static_cast<uint32_t>(kind), gameObj);
  SndNodeActionParams params;
  params.kind = kind;
  params.gameObj = gameObj;
  params.transitionMs = GetTransitionTime();
  params.curve = GetCurve();
  params.global = gameObj == nullptr;
  params.resumeAll = m_bFlag;
  SndActionOnMasterBuses(params, true);
}

void CSndActionActive::ExecOnAllExcept(SndNodeActionKind kind, CSndRegisteredObj* gameObj) {
  SndNodeActionExceptParams params;
  params.kind = kind;
  params.except = GetExceptions();
  params.gameObj = gameObj;
  params.transitionMs = GetTransitionTime();
  params.curve = GetCurve();
  params.resumeAll = m_bFlag;
  SndActionOnMasterBusesExcept(params);
}
