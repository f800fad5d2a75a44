// Game parameters, switches, triggers and states.
#include <cmath>

#include "sound/core/api/SndApiQueue.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/syncs/CSndStateMgr.h"

namespace {

// The ID of the state named "none", which the state manager knows as 0.
constexpr SndUniqueID kStateNone = 0x2CA33BDB;

// The setters by name: 15 when a name gives no ID, else the call with the IDs.
template <class Char, class Call> SNDRESULT Named(const Char* name, Call call) {
  // An ID of 0 is taken to mean that the name gave none. The call is then never made, so nothing
  // is queued.
  const SndUniqueID id = SND::SoundEngine::GetIDFromString(name);
  return id != 0 ? call(id) : SND_IdNotFound;
}
template <class Char, class Call> SNDRESULT Named(const Char* first, const Char* second, Call call) {
  // Both names are resolved before either is tested, and one failure is enough to stop the call: a
  // known group with an unresolved state changes nothing. The order of the arguments is kept,
  // group first.
  const SndUniqueID firstID = SND::SoundEngine::GetIDFromString(first);
  const SndUniqueID secondID = SND::SoundEngine::GetIDFromString(second);
  return firstID != 0 && secondID != 0 ? call(firstID, secondID) : SND_IdNotFound;
}

} // namespace

namespace SND::SoundEngine {

SNDRESULT SetRTPCValue(SndUniqueID rtpcID, float value, SndGameObjectID gameObj) {
  // NaN compares false with every number, so it is stopped here before it can reach a comparison
  // further on. Infinities pass this test.
  if (std::isnan(value)) {
    return SND_InvalidParameter;
  }
  SndMsgSetRTPC msg{};
  msg.type = SndMsgType::SetRTPC;
  msg.rtpcID = rtpcID;
  msg.value = value;
  msg.gameObj = gameObj;
  return SndApiPost(msg);
}

SNDRESULT SetRTPCValue(const char* rtpcName, float value, SndGameObjectID gameObj) {
  // Capturing by reference is sound because Named runs the lambda before it returns and does not
  // keep it. With an ID as first argument, the call inside picks the overload above, so the NaN
  // check holds for names too.
  return Named(rtpcName, [&](SndUniqueID id) { return SetRTPCValue(id, value, gameObj); });
}

SNDRESULT SetRTPCValue(const char16_t* rtpcName, float value, SndGameObjectID gameObj) {
  return Named(rtpcName, [&](SndUniqueID id) { return SetRTPCValue(id, value, gameObj); });
}

// A reset has a record type of its own and carries no value, so it is not the same as setting the
// parameter to 0.
SNDRESULT ResetRTPCValue(SndUniqueID rtpcID, SndGameObjectID gameObj) {
  SndMsgResetRTPC msg{};
  msg.type = SndMsgType::ResetRTPC;
  msg.rtpcID = rtpcID;
  msg.gameObj = gameObj;
  return SndApiPost(msg);
}

SNDRESULT ResetRTPCValue(const char* rtpcName, SndGameObjectID gameObj) {
  return Named(rtpcName, [&](SndUniqueID id) { return ResetRTPCValue(id, gameObj); });
}

SNDRESULT ResetRTPCValue(const char16_t* rtpcName, SndGameObjectID gameObj) {
  return Named(rtpcName, [&](SndUniqueID id) { return ResetRTPCValue(id, gameObj); });
}

// The IDs are queued as given, without a test for 0; only the overloads by name refuse a 0,
// through Named.
SNDRESULT SetSwitch(SndUniqueID switchGroup, SndUniqueID switchState, SndGameObjectID gameObj) {
  SndMsgSetSwitch msg{};
  msg.type = SndMsgType::SetSwitch;
  msg.gameObj = gameObj;
  msg.groupID = switchGroup;
  msg.switchID = switchState;
  return SndApiPost(msg);
}

SNDRESULT SetSwitch(const char* switchGroup, const char* switchState, SndGameObjectID gameObj) {
  return Named(switchGroup, switchState,
               [&](SndUniqueID group, SndUniqueID state) { return SetSwitch(group, state, gameObj); });
}

SNDRESULT SetSwitch(const char16_t* switchGroup, const char16_t* switchState, SndGameObjectID gameObj) {
  return Named(switchGroup, switchState,
               [&](SndUniqueID group, SndUniqueID state) { return SetSwitch(group, state, gameObj); });
}

SNDRESULT PostTrigger(SndUniqueID trigger, SndGameObjectID gameObj) {
  SndMsgTrigger msg{};
  msg.type = SndMsgType::Trigger;
  msg.gameObj = gameObj;
  msg.triggerID = trigger;
  return SndApiPost(msg);
}

SNDRESULT PostTrigger(const char* trigger, SndGameObjectID gameObj) {
  return Named(trigger, [&](SndUniqueID id) { return PostTrigger(id, gameObj); });
}

SNDRESULT PostTrigger(const char16_t* trigger, SndGameObjectID gameObj) {
  return Named(trigger, [&](SndUniqueID id) { return PostTrigger(id, gameObj); });
}

SNDRESULT SetState(SndUniqueID stateGroup, SndUniqueID state) {
  // Only the state is translated, never the group: 0x2CA33BDB becomes 0 and any other ID stays as
  // it is. Both flags are false, so a change made here skips neither the transition nor the
  // notification.
  return SetStateInternal(stateGroup, state == kStateNone ? 0 : state, false, false);
}

SNDRESULT SetState(const char* stateGroup, const char* state) {
  // Goes through the overload with IDs and not straight to SetStateInternal, so that the name
  // "none" is translated. Its ID is not 0, so it passes the test in Named first and becomes 0 only
  // afterwards.
  return Named(stateGroup, state, [](SndUniqueID group, SndUniqueID id) { return SetState(group, id); });
}

SNDRESULT SetState(const char16_t* stateGroup, const char16_t* state) {
  return Named(stateGroup, state, [](SndUniqueID group, SndUniqueID id) { return SetState(group, id); });
}

// The state is queued untranslated, so a caller that means "none" must pass 0 itself.
SNDRESULT SetStateInternal(SndUniqueID stateGroup, SndUniqueID state, bool skipTransition,
                           bool skipNotification) {
  SndMsgSetState msg{};
  msg.type = SndMsgType::SetState;
  msg.groupID = stateGroup;
  msg.stateID = state;
  msg.skipTransition = skipTransition ? 1 : 0;
  msg.skipNotification = skipNotification ? 1 : 0;
  return SndApiPost(msg);
}

} // namespace SND::SoundEngine

// Queues the same record type as SetStateInternal, with no translation of "none" either: the state
// must already be in the form the state manager knows.
SNDRESULT SndApiApplyHeldState(SndUniqueID stateGroup, SndUniqueID state) {
  SndMsgSetState msg{};
  msg.type = SndMsgType::SetState;
  msg.groupID = stateGroup;
  msg.stateID = state;
  // The field holds 0 or 1 in SetStateInternal; here it carries a marker that sets a held change
  // apart from an ordinary one, so the marker must stay different from both. The transition flag
  // is not set here.
  msg.skipNotification = kSndHeldStateChange;
  return SndApiPost(msg);
}
