/*
 * Spreads a node's notifications over the instances that play it and reads the loop settings
 * shared by media nodes. The notification methods pack their game object and exceptions into a
 * filter, and ForEachInstance applies one call to each instance the filter concerns. Parameter
 * changes travel as deltas, positioning values as they are, and a recalculation just marks the
 * instance's parameters as out of date.
 */
#include "sound/hierarchy/nodes/CSndSoundBase.h"

#include <algorithm>
#include <cstdint>

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

// The next link is saved before `apply` runs, because the instance may unlink itself. `apply` must
// therefore not destroy the instance that follows.
template <class Apply> void CSndSoundBase::ForEachInstance(const SndParamNotification& filter, Apply apply) {
  CSndPlaybackInstance* instance = GetFirstPlaybackInstance();
  while (instance != nullptr) {
    CSndPlaybackInstance* const next = instance->m_pNextInNode;
    if (filter.Concerns(instance->GetGameObj())) {
      apply(*instance);
    }
    instance = next;
  }
}

int16_t CSndSoundBase::GetLoopCount() const {
  // The sum is made in 64 bits and then clamped: 32767 + 10 stays 32767, where a plain narrowing
  // would wrap to -32759. The modifier is random, so two calls may differ; a caller that needs one
  // stable count must keep it.
  const int64_t count = int64_t{m_baseLoopCount} + GetRandomLoopModifier();
  return static_cast<int16_t>(std::clamp<int64_t>(count, INT16_MIN, INT16_MAX));
}

void CSndSoundBase::NotifyParams(const SndParamNotification& notification) {
  ForEachInstance(notification, [&](CSndPlaybackInstance& instance) {
    instance.ApplyParamDelta(notification.property, false, notification.value);
  });
}

void CSndSoundBase::MuteNotification(float ratio, CSndRegisteredObj* gameObj, const void* muteKey) {
  // The property and value are placeholders that the lambda does not read; the ratio is filed
  // under the caller's key instead.
  ForEachInstance(SndParamNotification{0, 0.0f, gameObj, nullptr},
                  [&](CSndPlaybackInstance& instance) { instance.SetMuteMapEntry(ratio, muteKey); });
}

void CSndSoundBase::MuteNotificationAll(float ratio, const void* muteKey) {
  MuteNotification(ratio, nullptr, muteKey);
}

void CSndSoundBase::PositioningChangeNotification(float value, uint32_t paramID, CSndRegisteredObj* gameObj,
                                                  const SndGameObjList* except) {
  // Unlike NotifyParams, this sets the value itself, so telling an instance twice does not add it
  // up.
  ForEachInstance(SndParamNotification{paramID, value, gameObj, except},
                  [&](CSndPlaybackInstance& instance) { instance.SetParam(paramID, value); });
}

void CSndSoundBase::ForAllPlaybackInstances(SndInstanceCallback callback, CSndRegisteredObj* gameObj,
                                            void* argument) {
  ForEachInstance(SndParamNotification{0, 0.0f, gameObj, nullptr},
                  [&](CSndPlaybackInstance& instance) { callback(instance, argument); });
}

void CSndSoundBase::RecalcNotification() {
  ForEachInstance(SndParamNotification{},
                  [](CSndPlaybackInstance& instance) { instance.InvalidateParams(); });
}

void CSndSoundBase::NotifyBypass(uint32_t bits, uint32_t mask, CSndRegisteredObj* gameObj,
                                 const SndGameObjList* except) {
  ForEachInstance(SndParamNotification{0, 0.0f, gameObj, except},
                  [&](CSndPlaybackInstance& instance) { instance.SetEffectBypass(bits, mask); });
}

void CSndSoundBase::UpdateFx(uint32_t slot) {
  ForEachInstance(SndParamNotification{}, [&](CSndPlaybackInstance& instance) { instance.UpdateFx(slot); });
}

SNDRESULT CSndSoundBase::Break(CSndRegisteredObj* gameObj, SndUniqueID targetID, SndPlayingID playingID) {
  // The lookup takes a reference that keeps the target alive during the walk and is given back
  // after it. It comes first, so a missing target leaves all instances untouched. Finding no
  // matching instance still counts as success.
  auto* const target = static_cast<CSndParameterNodeBase*>(
      g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(targetID));
  if (target == nullptr) {
    return SND_Fail;
  }
  ForEachInstance(SndParamNotification{0, 0.0f, gameObj, nullptr}, [&](CSndPlaybackInstance& instance) {
    if (playingID == 0 || instance.GetPlayingID() == playingID) {
      instance.PlayToEnd(target);
    }
  });
  target->Release();
  return SND_Success;
}

void CSndSoundBase::PlayToEnd(CSndRegisteredObj* gameObj, SndUniqueID nodeID, SndPlayingID playingID) {
  static_cast<void>(Break(gameObj, nodeID, playingID));
}

SNDRESULT CSndSoundBase::ReadNodeBaseAndLoops(plat::ByteReader& reader, bool partialLoad, bool feedback) {
  const SNDRESULT result = SetNodeBaseParams(reader, partialLoad, feedback);
  if (result != SND_Success || partialLoad) {
    return result;
  }
  // All three fields are read into locals before any is stored, so an item cut short here leaves
  // the old loop settings in place.
  int16_t loopCount = 0;
  uint16_t loopMin = 0;
  uint16_t loopMax = 0;
  if (!reader.I16(loopCount) || !reader.U16(loopMin) || !reader.U16(loopMax)) {
    return SND_Fail;
  }
  SetBaseLoopCount(loopCount);
  SetLoopRange(loopMin, loopMax);
  return SND_Success;
}
