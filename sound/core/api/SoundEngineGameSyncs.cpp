// Game parameters, switches, triggers and states.
#include "sound/core/api/SndApiQueue.h"
#include "sound/core/api/SoundEngine.h"

namespace {

// The ID of the state named "none", which the state manager knows as 0.
constexpr SndUniqueID kStateNone = 0x2CA33BDB;

template <class Char>
bool BothNamed(const Char* first, const Char* second, SndUniqueID& firstID, SndUniqueID& secondID) {
  firstID = SND::SoundEngine::GetIDFromString(first);
  secondID = SND::SoundEngine::GetIDFromString(second);
  return firstID != 0 && secondID != 0;
}

} // namespace

namespace SND::SoundEngine {

SNDRESULT SetRTPCValue(SndUniqueID rtpcID, float value, SndGameObjectID gameObj) {
  SndMsgSetRTPC msg{};
  msg.type = SndMsgType::SetRTPC;
  msg.rtpcID = rtpcID;
  msg.value = value;
  msg.gameObj = gameObj;
  return SndApiPost(msg);
}

SNDRESULT SetRTPCValue(const char* rtpcName, float value, SndGameObjectID gameObj) {
  const SndUniqueID id = GetIDFromString(rtpcName);
  return id != 0 ? SetRTPCValue(id, value, gameObj) : SND_IdNotFound;
}

SNDRESULT SetRTPCValue(const char16_t* rtpcName, float value, SndGameObjectID gameObj) {
  const SndUniqueID id = GetIDFromString(rtpcName);
  return id != 0 ? SetRTPCValue(id, value, gameObj) : SND_IdNotFound;
}

SNDRESULT ResetRTPCValue(SndUniqueID rtpcID, SndGameObjectID gameObj) {
  SndMsgResetRTPC msg{};
  msg.type = SndMsgType::ResetRTPC;
  msg.rtpcID = rtpcID;
  msg.gameObj = gameObj;
  return SndApiPost(msg);
}

SNDRESULT ResetRTPCValue(const char* rtpcName, SndGameObjectID gameObj) {
  const SndUniqueID id = GetIDFromString(rtpcName);
  return id != 0 ? ResetRTPCValue(id, gameObj) : SND_IdNotFound;
}

SNDRESULT ResetRTPCValue(const char16_t* rtpcName, SndGameObjectID gameObj) {
  const SndUniqueID id = GetIDFromString(rtpcName);
  return id != 0 ? ResetRTPCValue(id, gameObj) : SND_IdNotFound;
}

SNDRESULT SetSwitch(SndUniqueID switchGroup, SndUniqueID switchState, SndGameObjectID gameObj) {
  SndMsgSetSwitch msg{};
  msg.type = SndMsgType::SetSwitch;
  msg.gameObj = gameObj;
  msg.groupID = switchGroup;
  msg.switchID = switchState;
  return SndApiPost(msg);
}

SNDRESULT SetSwitch(const char* switchGroup, const char* switchState, SndGameObjectID gameObj) {
  SndUniqueID group = 0;
  SndUniqueID state = 0;
  return BothNamed(switchGroup, switchState, group, state) ? SetSwitch(group, state, gameObj)
                                                           : SND_IdNotFound;
}

SNDRESULT SetSwitch(const char16_t* switchGroup, const char16_t* switchState, SndGameObjectID gameObj) {
  SndUniqueID group = 0;
  SndUniqueID state = 0;
  return BothNamed(switchGroup, switchState, group, state) ? SetSwitch(group, state, gameObj)
                                                           : SND_IdNotFound;
}

SNDRESULT PostTrigger(SndUniqueID trigger, SndGameObjectID gameObj) {
  SndMsgTrigger msg{};
  msg.type = SndMsgType::Trigger;
  msg.gameObj = gameObj;
  msg.triggerID = trigger;
  return SndApiPost(msg);
}

SNDRESULT PostTrigger(const char* trigger, SndGameObjectID gameObj) {
  const SndUniqueID id = GetIDFromString(trigger);
  return id != 0 ? PostTrigger(id, gameObj) : SND_IdNotFound;
}

SNDRESULT PostTrigger(const char16_t* trigger, SndGameObjectID gameObj) {
  const SndUniqueID id = GetIDFromString(trigger);
  return id != 0 ? PostTrigger(id, gameObj) : SND_IdNotFound;
}

SNDRESULT SetState(SndUniqueID stateGroup, SndUniqueID state) {
  return SetStateInternal(stateGroup, state == kStateNone ? 0 : state, false, false);
}

SNDRESULT SetState(const char* stateGroup, const char* state) {
  SndUniqueID group = 0;
  SndUniqueID id = 0;
  return BothNamed(stateGroup, state, group, id) ? SetState(group, id) : SND_IdNotFound;
}

SNDRESULT SetState(const char16_t* stateGroup, const char16_t* state) {
  SndUniqueID group = 0;
  SndUniqueID id = 0;
  return BothNamed(stateGroup, state, group, id) ? SetState(group, id) : SND_IdNotFound;
}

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
