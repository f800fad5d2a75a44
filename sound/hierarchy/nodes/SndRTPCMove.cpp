/*
 * Finds a driven parameter's whole value before and after one game parameter moves, by swapping
 * that parameter's old part for its new one.
 */
#include "sound/hierarchy/nodes/SndRTPCMove.h"

#include "sound/core/math/SndSaturate.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/SndRTPCSubscription.h"

SndRTPCMove SndMoveOfRTPC(SndRTPCSubscription* subscription, uint32_t rtpcID, float value,
                          CSndRegisteredObj* gameObj) {
  SndRTPCMove move;
  move.now = SndFiniteOrZero(value);
  if (subscription != nullptr && g_pRTPCMgr != nullptr) {
    move.before = SndFiniteOrZero(g_pRTPCMgr->ComputeSubscriptionValue(*subscription, gameObj));
    const float oldPart = SndFiniteOrZero(g_pRTPCMgr->ComputeCurvesValue(*subscription, rtpcID, gameObj));
    // A whole of 10 with an old part of 4 and a new part of 6 gives 6 + (10 - 4) = 12.
    move.now = SndFiniteOrZero(move.now + (move.before - oldPart));
  }
  return move;
}
