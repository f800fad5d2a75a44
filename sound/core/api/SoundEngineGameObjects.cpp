// Game objects, listeners, environments and effects: each checks its arguments and
// queues one record.
#include "sound/core/api/SndApiQueue.h"
#include "sound/core/api/SoundEngine.h"

namespace {

// Written so that NaN is refused too.
bool IsPositive(float value) {
  // Zero of either sign is refused as well, while positive infinity passes.
  return value > 0.0f;
}

// Shared by the records that hold one float for one object. The type alone tells the reader what
// the value means, and nothing is checked here: a caller with a range to keep must test it first.
SNDRESULT PostGameObjValue(SndMsgType type, SndGameObjectID gameObj, float value) {
  SndMsgGameObjValue msg{};
  msg.type = type;
  msg.gameObj = gameObj;
  msg.value = value;
  return SndApiPost(msg);
}

} // namespace

namespace SND::SoundEngine {

SNDRESULT RegisterGameObj(SndGameObjectID gameObj) {
  // 0 names no object, and kSndAllGameObjects stands for the whole set, so neither can be
  // registered as a single object.
  if (gameObj == 0 || gameObj == kSndAllGameObjects) {
    return SND_Fail;
  }
  SndMsgRegisterGameObj msg{};
  msg.type = SndMsgType::RegisterGameObj;
  msg.gameObj = gameObj;
  return SndApiPost(msg);
}

// The name is ignored, so it may be null, and two names given for one ID make no difference.
SNDRESULT RegisterGameObj(SndGameObjectID gameObj, const char* /*name*/) {
  return RegisterGameObj(gameObj);
}

SNDRESULT UnregisterGameObj(SndGameObjectID gameObj) {
  // Only 0 is refused. kSndAllGameObjects has to pass, because UnregisterAllGameObj below relies
  // on it to clear every object with one record.
  if (gameObj == 0) {
    return SND_Fail;
  }
  SndMsgGameObj msg{};
  msg.type = SndMsgType::UnregisterGameObj;
  msg.gameObj = gameObj;
  return SndApiPost(msg);
}

SNDRESULT UnregisterAllGameObj() {
  return UnregisterGameObj(kSndAllGameObjects);
}

SNDRESULT SetPosition(SndGameObjectID gameObj, const SndSoundPosition& position, uint32_t listenerIndex) {
  // This check is the only difference from SetPositionInternal, which takes 0 and queues it like
  // any other ID.
  if (gameObj == 0) {
    return SND_Fail;
  }
  return SetPositionInternal(gameObj, position, listenerIndex);
}

SNDRESULT SetPositionInternal(SndGameObjectID gameObj, const SndSoundPosition& position,
                              uint32_t listenerIndex) {
  SndMsgSetPosition msg{};
  msg.type = SndMsgType::SetPosition;
  msg.gameObj = gameObj;
  // The position is copied into the record, so the caller may change or free its own once this
  // returns.
  msg.position = position;
  msg.listenerIndex = listenerIndex;
  return SndApiPost(msg);
}

SNDRESULT SetMultiplePositions(SndGameObjectID gameObj, const SndSoundPosition* positions,
                               uint16_t numPositions, MultiPositionType type) {
  // The type is tested against the last accepted enumerator, so one added after
  // MultiPositionType_MultiDirections would be refused until this line changes.
  if (numPositions == 0 || positions == nullptr || type > MultiPositionType_MultiDirections) {
    return SND_InvalidParameter;
  }
  // The list has no fixed length, so it goes through a queue call of its own instead of
  // SndApiPost. That call needs the audio manager, which is why the pointer is copied and tested
  // here.
  CSndAudioMgr* const audio = g_pAudioMgr;
  if (audio == nullptr) {
    return SND_Fail;
  }
  return audio->GetQueue().PostMultiplePositions(gameObj, positions, numPositions, type);
}

SNDRESULT SetActiveListeners(SndGameObjectID gameObj, uint32_t listenerMask) {
  SndMsgSetActiveListeners msg{};
  msg.type = SndMsgType::SetActiveListeners;
  msg.gameObj = gameObj;
  msg.listenerMask = listenerMask;
  return SndApiPost(msg);
}

SNDRESULT SetAttenuationScalingFactor(SndGameObjectID gameObj, float factor) {
  // Tested before anything is queued, so a refused factor leaves the object's present scaling as
  // it was.
  if (!IsPositive(factor)) {
    return SND_InvalidParameter;
  }
  return PostGameObjValue(SndMsgType::AttenuationScaling, gameObj, factor);
}

SNDRESULT SetGameObjectEnvironmentsValues(SndGameObjectID gameObj, const SndEnvironmentValue* values,
                                          uint32_t numValues) {
  SndMsgGameObjEnvValues msg{};
  // The limit comes from the record's own array and follows it if its size changes. sizeof does
  // not evaluate msg, so the result is a constant although msg is not.
  constexpr uint32_t kMaxValues = sizeof msg.values / sizeof msg.values[0];
  // An empty list is valid even with a null pointer: it queues a record with a count of 0. Null is
  // refused only when values are promised.
  if (numValues > kMaxValues || (numValues != 0 && values == nullptr)) {
    return SND_InvalidParameter;
  }
  // Each entry is compared with those after it. IDs 7, 0, 7 are refused when i is 0 and j is 2;
  // IDs 0, 0, 7 pass, since the inner loop does not run for an ID of 0. A refusal returns before
  // the post, so no part of the list takes effect.
  for (uint32_t i = 0; i < numValues; ++i) {
    // Entries of no environment (ID 0) are empty slots, dropped by the registry: two of
    // them name no environment twice.
    for (uint32_t j = i + 1; j < numValues && values[i].environmentID != 0; ++j) {
      if (values[i].environmentID == values[j].environmentID) {
        return SND_InvalidParameter;
      }
    }
    msg.values[i] = values[i];
  }
  msg.type = SndMsgType::GameObjEnvValues;
  msg.gameObj = gameObj;
  // The count includes the empty slots, which were copied in place with the rest.
  msg.count = numValues;
  return SndApiPost(msg);
}

SNDRESULT SetGameObjectDryLevelValue(SndGameObjectID gameObj, float level) {
  return PostGameObjValue(SndMsgType::GameObjDryLevel, gameObj, level);
}

SNDRESULT SetObjectObstructionAndOcclusion(SndGameObjectID gameObj, uint32_t listenerIndex, float obstruction,
                                           float occlusion) {
  SndMsgObstructionOcclusion msg{};
  msg.type = SndMsgType::ObstructionOcclusion;
  msg.gameObj = gameObj;
  msg.listenerIndex = listenerIndex;
  msg.obstruction = obstruction;
  msg.occlusion = occlusion;
  return SndApiPost(msg);
}

SNDRESULT SetListenerPosition(const SndListenerPosition& position, uint32_t listenerIndex) {
  SndMsgListenerPosition msg{};
  msg.type = SndMsgType::ListenerPosition;
  msg.listenerIndex = listenerIndex;
  for (uint32_t i = 0; i < 3; ++i) {
    msg.front[i] = position.front[i];
    msg.top[i] = position.top[i];
    msg.position[i] = position.position[i];
  }
  return SndApiPost(msg);
}

SNDRESULT SetListenerSpatialization(uint32_t listenerIndex, bool spatialized,
                                    const SndGameSpeakerVolumes* volumes) {
  SndMsgListenerSpatialization msg{};
  msg.type = SndMsgType::ListenerSpatialization;
  msg.listenerIndex = listenerIndex;
  msg.spatialized = spatialized ? 1 : 0;
  // The flag tells "no volumes given" apart from six volumes of zero, since the array holds zeros
  // in both cases.
  msg.volumesGiven = volumes != nullptr ? 1 : 0;
  if (volumes != nullptr) {
    for (uint32_t i = 0; i < 6; ++i) {
      msg.volumes[i] = volumes->volumes[i];
    }
  }
  return SndApiPost(msg);
}

SNDRESULT SetListenerPipeline(uint32_t listenerIndex, bool audio, bool feedback) {
  SndMsgListenerPipeline msg{};
  msg.type = SndMsgType::ListenerPipeline;
  msg.listenerIndex = listenerIndex;
  msg.audio = audio ? 1 : 0;
  msg.feedback = feedback ? 1 : 0;
  return SndApiPost(msg);
}

SNDRESULT SetListenerScalingFactor(uint32_t listenerIndex, float factor) {
  // The same rule as for an object's attenuation factor: zero, negative values and NaN queue
  // nothing.
  if (!IsPositive(factor)) {
    return SND_InvalidParameter;
  }
  SndMsgListenerScaling msg{};
  msg.type = SndMsgType::ListenerScaling;
  msg.listenerIndex = listenerIndex;
  msg.factor = factor;
  return SndApiPost(msg);
}

SNDRESULT SetEnvironmentVolumes(SndUniqueID environmentID, const SndGameSpeakerVolumes& volumes) {
  SndMsgEnvironmentVolumes msg{};
  msg.type = SndMsgType::EnvironmentVolumes;
  msg.environmentID = environmentID;
  // Copied one by one, so the record keeps nothing of the caller's structure.
  for (uint32_t i = 0; i < 6; ++i) {
    msg.volumes[i] = volumes.volumes[i];
  }
  return SndApiPost(msg);
}

SNDRESULT SetEnvironmentVolume(SndUniqueID environmentID, float volume) {
  // Starts without values; the loop below fills every entry before it is read. A volume of 0.5
  // thus becomes 0.5 for each speaker, and the record is the same kind as for separate volumes.
  SndGameSpeakerVolumes volumes;
  for (float& speaker : volumes.volumes) {
    speaker = volume;
  }
  return SetEnvironmentVolumes(environmentID, volumes);
}

SNDRESULT BypassEnvironment(SndUniqueID environmentID, bool bypass) {
  SndMsgEnvironmentBypass msg{};
  msg.type = SndMsgType::EnvironmentBypass;
  msg.environmentID = environmentID;
  msg.bypass = bypass ? 1 : 0;
  return SndApiPost(msg);
}

SNDRESULT SetEffect(SndUniqueID audioNodeID, uint32_t effectIndex, SndUniqueID effectID) {
  SndMsgSetEffect msg{};
  msg.type = SndMsgType::SetEffect;
  msg.nodeID = audioNodeID;
  // The index is passed on unchecked; the record calls it a slot.
  msg.slot = effectIndex;
  msg.effectID = effectID;
  return SndApiPost(msg);
}

} // namespace SND::SoundEngine
