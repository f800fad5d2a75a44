#pragma once
// The records of the audio manager's message queue. Every queued call of the API writes
// one; the audio thread reads them in place and carries them out. A record's size field
// counts the whole record, header included, and a record never exceeds one chunk.
//
// Pointers in a record carry a reference that the writer took; the reader gives it back
// after handling the record.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndEngineTypes.h"

class CSndEvent;
class CSndDynamicSequence;
class ISndBankUsage;
class SndExternalSourceArray;

enum class SndMsgType : uint16_t {
  EndOfFrame = 0,
  PostEvent = 1,
  SetRTPC = 2,
  SetState = 3,
  SetSwitch = 4,
  Trigger = 5,
  RegisterGameObj = 6,
  UnregisterGameObj = 7,
  SetPosition = 8,
  SetActiveListeners = 9,
  ListenerPosition = 11,
  ListenerSpatialization = 12,
  GameObjEnvValues = 13,
  GameObjDryLevel = 14,
  EnvironmentVolumes = 15,
  EnvironmentBypass = 16,
  ObstructionOcclusion = 17,
  ResetRTPC = 20,
  OpenDynamicSequence = 22,
  DynamicSequenceCmd = 23,
  StopBankUsage = 24,
  StopAll = 25,
  ListenerPipeline = 26,
  MotionPlayerListener = 27,
  MotionDevice = 28,
  MotionPlayerVolume = 29,
  StopPlayingID = 30,
  ExecuteActionOnEvent = 31,
  AttenuationScaling = 32,
  MultiplePositions = 33,
  ListenerScaling = 34,
  SeekOnEvent = 35,
  SourcePlugin = 36,
  SetEffect = 38,
};

struct SndQueuedMsg {
  uint16_t size = 0; // of the whole record
  SndMsgType type = SndMsgType::EndOfFrame;
  uint32_t unused = 0;
};

// One chunk of the queue, and so the largest record.
inline constexpr uint32_t kSndMsgChunkSize = 2048;

struct SndMsgPostEvent : SndQueuedMsg {
  SndGameObjectID gameObj;
  SndPlayingID playingID;
  uint32_t custom[3];
  SndExternalSourceArray* pExternalSources;
  CSndEvent* pEvent;
};
struct SndMsgSetRTPC : SndQueuedMsg {
  uint32_t rtpcID;
  float value;
  SndGameObjectID gameObj; // kSndAllGameObjects: global
};
struct SndMsgSetState : SndQueuedMsg {
  uint32_t groupID;
  uint32_t stateID; // the state named "none" is written as 0
  uint8_t skipTransition;
  uint8_t skipNotification;
};
struct SndMsgSetSwitch : SndQueuedMsg {
  SndGameObjectID gameObj;
  uint32_t groupID;
  uint32_t switchID;
};
struct SndMsgTrigger : SndQueuedMsg {
  SndGameObjectID gameObj;
  uint32_t triggerID;
};
struct SndMsgRegisterGameObj : SndQueuedMsg {
  SndGameObjectID gameObj;
  uint32_t reserved;
};
struct SndMsgGameObj : SndQueuedMsg { // types 7 and 25
  SndGameObjectID gameObj;
};
struct SndMsgSetPosition : SndQueuedMsg {
  SndGameObjectID gameObj;
  SndSoundPosition position;
  uint32_t listenerIndex;
};
struct SndMsgSetActiveListeners : SndQueuedMsg {
  SndGameObjectID gameObj;
  uint32_t listenerMask;
};
struct SndMsgListenerPosition : SndQueuedMsg {
  uint32_t listenerIndex;
  float front[3];
  float top[3];
  float position[3];
};
struct SndMsgListenerSpatialization : SndQueuedMsg {
  uint32_t listenerIndex;
  float volumes[6];
  uint8_t spatialized;
  uint8_t volumesGiven;
};
struct SndMsgGameObjEnvValues : SndQueuedMsg {
  SndGameObjectID gameObj;
  uint32_t count;
  SndEnvironmentValue values[4];
};
struct SndMsgGameObjValue : SndQueuedMsg { // types 14 and 32
  SndGameObjectID gameObj;
  float value;
};
struct SndMsgEnvironmentVolumes : SndQueuedMsg {
  SndUniqueID environmentID;
  float volumes[6];
};
struct SndMsgEnvironmentBypass : SndQueuedMsg {
  SndUniqueID environmentID;
  uint8_t bypass;
};
struct SndMsgObstructionOcclusion : SndQueuedMsg {
  SndGameObjectID gameObj;
  uint32_t listenerIndex;
  float obstruction;
  float occlusion;
};
struct SndMsgResetRTPC : SndQueuedMsg {
  uint32_t rtpcID;
  SndGameObjectID gameObj;
};
struct SndMsgOpenDynamicSequence : SndQueuedMsg {
  SndGameObjectID gameObj;
  SndPlayingID playingID;
  uint32_t custom[4];
  CSndDynamicSequence* pSequence;
};
struct SndMsgDynamicSequenceCmd : SndQueuedMsg {
  CSndDynamicSequence* pSequence;
  uint32_t command; // 0 play, 1 pause, 2 resume, 3 close, 4 stop, 5 break, 6 playlist changed
  uint32_t transitionMs;
  uint32_t curve;
};
struct SndMsgStopBankUsage : SndQueuedMsg {
  ISndBankUsage* pUsage; // the bank's own reference, given back by the handler
};
struct SndMsgListenerPipeline : SndQueuedMsg {
  uint32_t listenerIndex;
  uint8_t audio;
  uint8_t feedback;
};
struct SndMsgMotionPlayerListener : SndQueuedMsg {
  uint8_t player;
  uint8_t listener;
};
struct SndMsgMotionDevice : SndQueuedMsg {
  uint8_t player;
  uint16_t companyID;
  uint16_t deviceID;
  void* pDeviceParams;
  uint8_t add;
};
struct SndMsgMotionPlayerVolume : SndQueuedMsg {
  float volume;
  uint8_t player;
};
struct SndMsgStopPlayingID : SndQueuedMsg {
  SndPlayingID playingID;
  uint32_t transitionMs;
  uint32_t curve;
};
struct SndMsgExecuteActionOnEvent : SndQueuedMsg {
  CSndEvent* pEvent;
  SndGameObjectID gameObj;
  uint32_t action; // 0 stop, 1 pause, 2 resume, 3 break
  uint32_t transitionMs;
  uint32_t curve;
};
struct SndMsgListenerScaling : SndQueuedMsg {
  uint32_t listenerIndex;
  float factor;
};
struct SndMsgSeekOnEvent : SndQueuedMsg {
  CSndEvent* pEvent;
  SndGameObjectID gameObj;
  uint32_t position; // milliseconds, or the bits of a fraction
  uint8_t percent;
  uint8_t snapToMarker;
};
struct SndMsgSourcePlugin : SndQueuedMsg {
  SndGameObjectID gameObj;
  SndPlayingID playingID;
  uint8_t zero[16];
  uint32_t pluginID;
  uint32_t companyID;
  uint32_t operation; // 0 play, 1 stop
};
struct SndMsgSetEffect : SndQueuedMsg {
  SndUniqueID nodeID;
  uint32_t slot;
  SndUniqueID effectID;
};

// Followed in the same record by `count` positions.
struct SndMsgMultiplePositions : SndQueuedMsg {
  SndGameObjectID gameObj;
  uint16_t count;
  MultiPositionType positionType;

  // The most positions one record can carry.
  static constexpr uint32_t kMaxPositions = (kSndMsgChunkSize - 20) / sizeof(SndSoundPosition);
  // In 32 bits, so that a large count cannot wrap into a small size.
  static constexpr uint32_t SizeFor(uint32_t count) {
    return static_cast<uint32_t>(sizeof(SndMsgMultiplePositions)) +
           count * static_cast<uint32_t>(sizeof(SndSoundPosition));
  }
  SndSoundPosition* Positions() { return reinterpret_cast<SndSoundPosition*>(this + 1); }
  const SndSoundPosition* Positions() const { return reinterpret_cast<const SndSoundPosition*>(this + 1); }
};
static_assert(sizeof(SndMsgMultiplePositions) == 20, "20 bytes, then 24 per position");
static_assert(SndMsgMultiplePositions::kMaxPositions == 84);
