/*
 * Turns a seek action into one request, to a fraction or to a time, and sends it to the nodes in
 * scope. SetActionParams stores the value and its random range; Execute checks the type, draws one
 * position and fills the parameter block for the scope. Because the draw comes before the scope is
 * split, everything reached by one execution gets the same position.
 */
#include "sound/hierarchy/actions/CSndActionSeek.h"

#include <cmath>
#include <cstdint>

#include "platform/system/ByteReader.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/hierarchy/actions/SndActionCreate.h"
#include "sound/hierarchy/actions/SndActionScopes.h"
#include "sound/hierarchy/buses/CSndBus.h"

CSndAction* CSndActionSeek::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionSeek>(type, id);
}

SNDRESULT CSndActionSeek::SetActionParams(plat::ByteReader& reader) {
  uint8_t percentage = 0;
  float values[3] = {};
  uint8_t snap = 0;
  // The fields are read into locals first, so a short block changes none of the members; a failure
  // in the exception list after them comes too late for that.
  if (!reader.U8(percentage) || !reader.F32(values[0]) || !reader.F32(values[1]) || !reader.F32(values[2]) ||
      !reader.U8(snap)) {
    return SND_Fail;
  }
  m_bIsPercentage = percentage != 0;
  m_value = values[0];
  m_valueMin = values[1];
  m_valueMax = values[2];
  m_bSnapToMarker = snap != 0;
  return SetExceptParams(reader);
}

namespace {

// Whole milliseconds toward zero, held to the i32 range.
int32_t SaturatedMs(float value) {
  // As a float this limit rounds up to 2147483648, so the test catches the first value whose cast
  // would be undefined. 3e9 gives INT32_MAX, and -1.9 gives -1.
  if (value >= 2147483647.0f) {
    return INT32_MAX;
  }
  if (value <= -2147483648.0f) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(value);
}

} // namespace

SNDRESULT CSndActionSeek::Execute(SndPendingAction& record) {
  const uint32_t type = GetActionType();
  const uint32_t scope = type & kSndActionScopeMask;
  // Clearing the scope bits and the game-object bit leaves the kind, so 0xB0011 compares as
  // 0xB0000.
  if ((type & ~uint32_t{kSndActionScopeMask | kSndActionBoundToGameObject}) != 0xB0000 ||
      (scope != kSndActionScopeElement && scope != kSndActionScopeAll && scope != kSndActionScopeAllExcept)) {
    return SND_Success;
  }
  float value = SndActionDrawValue(m_value, m_valueMin, m_valueMax);
  // NaN would pass both limit tests in SaturatedMs and reach the cast, so it is replaced here.
  if (!std::isfinite(value)) {
    value = 0.0f;
  }
  const uint32_t flags =
      (m_bIsPercentage ? kSndSeekFraction : 0u) | (m_bSnapToMarker ? kSndSeekSecondFlag : 0u);
  // One of the two positions is always zero: a drawn 0.25 goes out as fraction 0.25 and 0 ms with
  // the percentage flag, while 1500.7 without it goes out as 1500 ms and fraction 0.
  const float fraction = m_bIsPercentage ? value : 0.0f;
  const int32_t ms = m_bIsPercentage ? 0 : SaturatedMs(value);

  if (scope == kSndActionScopeAllExcept) {
    SndNodeActionExceptParams params;
    params.kind = SndNodeActionKind::Seek;
    params.except = GetExceptions();
    params.gameObj = record.pGameObj;
    params.curve = GetCurve();
    params.seekMs = ms;
    params.seekFraction = fraction;
    params.seekFlags = flags;
    CSndBus* const master = CSndBus::GetMasterBusAndAddRef();
    if (master != nullptr) {
      master->ExecuteActionExcept(params);
      master->Release();
    }
    return SND_Success;
  }

  SndNodeActionParams params;
  params.kind = SndNodeActionKind::Seek;
  params.gameObj = record.pGameObj;
  params.curve = GetCurve();
  params.seekMs = ms;
  params.seekFraction = fraction;
  params.seekFlags = flags;
  if (scope == kSndActionScopeAll) {
    // Global only when no game object was given.
    params.global = record.pGameObj == nullptr;
    SndActionOnMasterBuses(params, false);
    return SND_Success;
  }
  CSndParameterNodeBase* const node = SndActionFindNode(GetElementID());
  if (node == nullptr) {
    return SND_IdNotFound;
  }
  const SNDRESULT result = node->ExecuteAction(params);
  // The lookup's reference is given back only after the node has finished with the action.
  node->Release();
  return result;
}
