// A playback instance's parameters: the effective levels from the hierarchy, its ratios
// and the owner's offsets; the mute map; the changes pushed down the hierarchy and the
// game parameters; and its positioning for the speaker volumes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/core/engine/SndNodeParams.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndConversionTable.h"
#include "sound/hierarchy/SndPositioningParams.h"
#include "sound/hierarchy/nodes/CSndParameterNode.h"
#include "sound/hierarchy/objects/CSndAttenuation.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/ISndListenerView.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/instances/SndInstancePath.h"

namespace {

// NaN and both infinities become 0, so that one bad level does not spread into the sums built on
// it.
float Finite(float value) {
  return std::isfinite(value) ? value : 0.0f;
}

// A whole number of a game parameter, within what the setting holds; NaN gives 0.
template <class T> T ClampedWhole(double value) {
  // The test is negated so that NaN, which fails every comparison, leaves here together with zero
  // and the negatives.
  if (!(value > 0.0)) {
    return 0;
  }
  const double top = static_cast<double>(std::numeric_limits<T>::max());
  // Compared before the cast, since converting a number outside the range of T is undefined. For
  // uint16_t, 70000 gives 65535 and 12.9 gives 12.
  return value >= top ? std::numeric_limits<T>::max() : static_cast<T>(value);
}

} // namespace

// The ratio scales the height above the floor of -96.3 dB, not the level in dB itself. A volume of
// -6 at ratio 0.5 gives 90.3 * 0.5 - 96.3 = -51.15 dB; ratio 1 leaves the volume as it is and
// ratio 0 lands on the floor. Whoever changes a level, an owner offset, the mute map or a fade
// ratio must call this, or the old level stays in use.
void CSndPlaybackInstance::ComputeEffectiveVolumes() {
  float ratio = m_muteMap.Product() * m_fadeRatio * m_pauseRatio;
  // A ratio above 1 (a layer curve above 0 dB) would lift the level past full scale;
  // NaN is no level at all.
  if (!(ratio > 0.0f)) {
    ratio = 0.0f;
  } else if (ratio > 1.0f) {
    ratio = 1.0f;
  }
  // The owner's offset is added before the cap, so it can make up for a quiet sound but not pass
  // full scale: -3 and +5 give 0, not 2.
  const float volume = std::min(Finite(m_volume) + Finite(m_ownerVolume), 0.0f);
  const float lfe = std::min(Finite(m_lfe) + Finite(m_ownerLfe), 0.0f);
  m_effectiveVolume = (volume + 96.3f) * ratio - 96.3f;
  m_effectiveLfe = (lfe + 96.3f) * ratio - 96.3f;
}

// Clears the mark only; the gathering waits for the next GetEffectiveParams, so several changes in
// a row cost one walk.
void CSndPlaybackInstance::InvalidateParams() {
  m_voiceState = static_cast<uint8_t>(m_voiceState & ~kParamsComputed);
}

// Volume and LFE offsets act at once through ComputeEffectiveVolumes. Pitch and low-pass offsets
// are folded in only while the parameters are gathered, which is why the mark must be cleared as
// well.
void CSndPlaybackInstance::SetOwnerOffsets(float volume, float lfe, float pitch, float lpf) {
  m_ownerVolume = Finite(volume);
  m_ownerLfe = Finite(lfe);
  m_ownerPitch = Finite(pitch);
  m_ownerLpf = Finite(lpf);
  InvalidateParams();
  ComputeEffectiveVolumes();
}

// Gathers from the hierarchy only while the computed mark is clear; otherwise it hands out the
// held values, which ApplyParamDelta keeps up to date in between. Without a node nothing is
// gathered and the held values go out as they are.
void CSndPlaybackInstance::GetEffectiveParams(SndEffectiveParams& out) {
  if ((m_voiceState & kParamsComputed) == 0 && m_pNode != nullptr) {
    // Containers enter their ratios anew while the parameters are gathered.
    m_muteMap.RemoveRebuilt();
    // Another kind of node leaves the pan members as they were.
    if (auto* const node = dynamic_cast<CSndParameterNode*>(m_pNode)) {
      SndPositionRTPCValues pan;
      static_cast<void>(node->GetPositioningRTPCValues(m_pGameObj, pan));
      m_panX = Finite(pan.panLeftRight);
      m_panY = Finite(pan.panFrontRear);
      m_centrePercent = pan.centrePercent;
      m_panFlag = pan.pannerEnabled;
    }
    if (m_pNode->GetBypassAllFX(m_pGameObj)) {
      m_flagsC = static_cast<uint8_t>(m_flagsC | kBypassAll);
    } else {
      m_flagsC = static_cast<uint8_t>(m_flagsC & ~kBypassAll);
    }
    SndAudioParams gathered;
    if ((m_flagsA & kParamsReadOnce) == 0) {
      // The random part of each range is drawn once, at the first gathering.
      SndAudioParams ranges;
      static_cast<void>(
          m_pNode->GetAudioParameters(gathered, kSndAudioParamAll, m_pGameObj, &m_muteMap, &ranges, true));
      // Held apart from the gathered values, so that each later gathering adds the same draw and
      // the sound does not jump when its parameters are invalidated.
      m_randomOffsets[0] = ranges.volume;
      m_randomOffsets[1] = ranges.lfe;
      m_randomOffsets[2] = ranges.pitch;
      m_randomOffsets[3] = ranges.lpf;
      m_flagsA = static_cast<uint8_t>(m_flagsA | kParamsReadOnce);
    } else {
      static_cast<void>(
          m_pNode->GetAudioParameters(gathered, kSndAudioParamAll, m_pGameObj, &m_muteMap, nullptr, true));
    }
    // Volume and LFE leave out the owner's offset because ComputeEffectiveVolumes adds it; here it
    // would count twice. Pitch and low-pass have no such later step and take theirs now.
    m_volume = Finite(gathered.volume + m_randomOffsets[0]);
    m_lfe = Finite(gathered.lfe + m_randomOffsets[1]);
    m_pitch = Finite(m_ownerPitch + gathered.pitch + m_randomOffsets[2]);
    m_lpf = Finite(m_ownerLpf + gathered.lpf + m_randomOffsets[3]);
    if (IsMotion()) {
      // The feedback levels have a mark of their own, so clearing the computed mark alone does not
      // read them again.
      if ((m_flagsB & kMotionComputed) == 0) {
        m_motionVolume = Finite(m_pNode->GetEffectiveFeedbackVolume(m_pGameObj));
        m_motionLpf = Finite(m_pNode->GetEffectiveFeedbackLPF(m_pGameObj));
        m_flagsB = static_cast<uint8_t>(m_flagsB | kMotionComputed);
      }
      // m_pitch was rebuilt just above, so the motion part has to be added again at each
      // gathering.
      m_pitch = Finite(m_pitch + m_motionPitch);
    }
    // Comes after the gathering, since it needs both the new levels and the mute map that the
    // containers have refilled.
    ComputeEffectiveVolumes();
    m_voiceState = static_cast<uint8_t>(m_voiceState | kParamsComputed);
  }
  out = SndEffectiveParams{m_effectiveVolume, m_effectiveLfe, Finite(m_pitch), Finite(m_lpf)};
  m_lastLpf = out.lpf;
}

// Moves the held values by the change instead of gathering again. The computed mark stays as it
// is, so the next GetEffectiveParams need not walk the hierarchy. Priority is the exception: there
// delta is the new value itself.
void CSndPlaybackInstance::ApplyParamDelta(uint32_t property, bool motionOnly, float delta) {
  // A NaN added to a running sum would stay in it through all later changes.
  if (!std::isfinite(delta)) {
    return;
  }
  switch (property) {
  case SndParam_Volume:
    if (motionOnly && !IsMotion()) {
      return;
    }
    m_volume += delta;
    if (motionOnly) {
      m_motionVolume += delta;
    }
    ComputeEffectiveVolumes();
    return;
  case SndParam_Lfe:
    m_lfe += delta;
    ComputeEffectiveVolumes();
    return;
  case SndParam_Pitch:
    // No recomputation is needed: GetEffectiveParams reads pitch and low-pass straight from these
    // members.
    m_pitch += delta;
    return;
  case SndParam_Lpf:
    m_lpf += delta;
    return;
  case SndParam_Priority: {
    // The new base value; a distance part the current priority carries stays with it.
    const float distancePart = m_priorityCurrent - m_priorityBase;
    // With base 50 and current 40 the distance part is -10, so a new base of 70 gives 60. The part
    // has to be taken before the base is overwritten on the next line.
    m_priorityCurrent = std::clamp(delta + distancePart, 0.0f, 100.0f);
    m_priorityBase = delta;
    return;
  }
  case SndParam_FeedbackVolume:
    if (IsMotion()) {
      m_motionVolume += delta;
    }
    return;
  case SndParam_FeedbackLpf:
    if (IsMotion()) {
      m_motionLpf += delta;
    }
    return;
  case 31:
    if (IsMotion()) {
      // Kept in m_motionPitch too, because the next gathering rebuilds m_pitch and adds
      // m_motionPitch to it; in m_pitch alone the change would be lost.
      m_motionPitch += delta;
      m_pitch += delta;
    }
    return;
  default:
    return;
  }
}

// The reach is the x of the last point of the dry volume curve. A result of 0 means there is none:
// no positioning, no attenuation, no curve or an empty one, or a last point that is not finite.
float CSndPlaybackInstance::AttenuationReach() const {
  if (m_pPositioning == nullptr || m_pPositioning->pAttenuation == nullptr) {
    return 0.0f;
  }
  const auto* const attenuation = dynamic_cast<const CSndAttenuationCurves*>(m_pPositioning->pAttenuation);
  const CSndConversionTable* const curve =
      attenuation != nullptr ? attenuation->GetCurve(SndAttenuationUse::DryVolume) : nullptr;
  if (curve == nullptr || curve->Count() == 0) {
    return 0.0f;
  }
  const float last = curve->Points()[curve->Count() - 1].x;
  return std::isfinite(last) ? last : 0.0f;
}

// Works in two stages. The first switch writes members of the instance and needs no positioning;
// the second writes into m_pPositioning and is reached only when that exists.
void CSndPlaybackInstance::SetParam(uint32_t paramID, float value) {
  switch (paramID) {
  case 11:
    // Held in hundredths: 2.5 is stored as 250, and GetPositioningInfo multiplies by 0.01 again.
    // Values from 655.35 up stay at 65535.
    m_positioningPriority = ClampedWhole<uint16_t>(static_cast<double>(value) * 100.0);
    return;
  case SndParam_PanLeftRight:
  case SndParam_PanFrontRear: {
    // The value is a percentage of the reach: 25 with a reach of 200 gives 50. The scaling happens
    // once, with the reach as it is at this call.
    const float scaled = Finite(AttenuationReach() * value * 0.01f);
    (paramID == SndParam_PanLeftRight ? m_spread : m_focus) = scaled;
    return;
  }
  case 33:
    m_rtpcBool = value > 0.0f;
    return;
  default:
    break;
  }
  if (m_pPositioning == nullptr || paramID < 32 || paramID > 37) {
    return;
  }
  switch (paramID) {
  case 32:
    m_pPositioning->type = ClampedWhole<uint32_t>(value);
    return;
  case 34:
  case 35: {
    const uint8_t bit = paramID == 34 ? kSndPositioningLoopPath : kSndPositioningFollowOrientation;
    m_pPositioning->flags =
        static_cast<uint8_t>(value != 0.0f ? (m_pPositioning->flags | bit) : (m_pPositioning->flags & ~bit));
    return;
  }
  case 36:
    m_pPositioning->pathTransitionMs = ClampedWhole<uint32_t>(value);
    return;
  case 37:
    m_pPositioning->pathMode = ClampedWhole<uint32_t>(value);
    return;
  default:
    return;
  }
}

// Reports success for an ignored parameter, a null value or a wrong size too, so the result does
// not tell whether anything was stored.
SNDRESULT CSndPlaybackInstance::SetPositioningRTPC(uint32_t paramID, const float* value, uint32_t size) {
  if (m_pPositioning != nullptr && value != nullptr && size == sizeof(float) &&
      (paramID == 13 || paramID == 14)) {
    // Parameter 13 goes to index 0 and 14 to index 1; the test above admits no other.
    m_pPositioning->attenuationValues[paramID - 13] = Finite(*value);
  }
  return SND_Success;
}

// ---- mute map -------------------------------------------------------------------------

SNDRESULT CSndPlaybackInstance::SetMuteMapEntry(float ratio, const SndMuteKey& key, bool exclusive) {
  if (exclusive) {
    // Two keys of one owner that differ only in the low bit form a pair, and an exclusive entry
    // allows one of them at a time. The flip turns flags 0 into 1 and 1 into 0.
    const SndMuteKey other{key.owner, key.flags ^ 1u};
    if (m_muteMap.Find(other) != nullptr) {
      if ((key.flags & 1) != 0) {
        // The entry with the low bit clear wins: a newcomer with the bit set is turned away and
        // the map stays untouched, while the opposite case removes the old entry.
        return SND_Success;
      }
      m_muteMap.Remove(other);
    }
  }
  SNDRESULT result = SND_Success;
  // A ratio of 1 changes no product, so its entry is dropped. An exclusive entry with the low bit
  // clear is kept even at 1, because its presence is what turns its partner away.
  if (ratio == 1.0f && (!exclusive || (key.flags & 1) != 0)) {
    m_muteMap.Remove(key);
  } else {
    result = m_muteMap.Set(key, ratio);
  }
  ComputeEffectiveVolumes();
  return result;
}

// Has no pairing rule: the partner key, if there is one, stays in the map and goes on counting in
// the product.
SNDRESULT CSndPlaybackInstance::SetMuteMapEntryNow(const SndMuteKey& key, float ratio) {
  SNDRESULT result = SND_Success;
  if (ratio == 1.0f) {
    m_muteMap.Remove(key);
  } else {
    result = m_muteMap.Set(key, ratio);
  }
  ComputeEffectiveVolumes();
  return result;
}

SNDRESULT CSndPlaybackInstance::SetMuteMapEntry(float ratio, const void* key) {
  return SetMuteMapEntry(ratio, SndMuteKey{key, 0}, false);
}

// ---- positioning ------------------------------------------------------------------------

void CSndPlaybackInstance::CopyGameObjectPositions() {
  const uint32_t count = m_pGameObj != nullptr ? m_pGameObj->GetNumPositions() : 0;
  if (count == 0) {
    return;
  }
  if (count != m_numPositions || m_pPositions == nullptr) {
    // Taken before the old array is freed, which is what lets a failure keep the old positions.
    // The copied mark is then not set either, so a first copy that fails is tried again.
    auto* const positions = static_cast<SndSoundPosition*>(
        SND::MemoryMgr::Malloc(g_DefaultPoolId, count * sizeof(SndSoundPosition)));
    if (positions == nullptr) {
      // The previous positions stay.
      return;
    }
    if (m_pPositions != nullptr) {
      SND::MemoryMgr::Free(g_DefaultPoolId, m_pPositions);
    }
    m_pPositions = positions;
    m_numPositions = count;
  }
  std::copy_n(m_pGameObj->GetPositions(), count, m_pPositions);
  m_flagsA = static_cast<uint8_t>(m_flagsA | kPositionsCopied);
}

// Moves the priority in proportion to distance. Base 50, offset -20, reach 100 and distance 25
// give 45; at the reach or beyond, the whole offset applies and gives 30. The division runs only
// when the reach exceeds the distance, so it is never by zero.
void CSndPlaybackInstance::RecomputeDistancePriority() {
  if (m_distanceOffset == 0.0f) {
    return;
  }
  const float reach = AttenuationReach();
  const float distance = CSndUpperRenderer::DistanceToListeners(m_pGameObj);
  float priority = m_priorityBase + m_distanceOffset;
  if (reach > distance) {
    priority = m_priorityBase + m_distanceOffset * distance / reach;
  }
  m_priorityCurrent = std::clamp(priority, 0.0f, 100.0f);
}

// Starts from defaults and returns as soon as the type needs no more, so later fields keep their
// defaults for the simpler types. The positions handed out are the instance's own array, which a
// later call may replace or rewrite.
void CSndPlaybackInstance::GetPositioningInfo(SndInstancePositioning& out) {
  out = SndInstancePositioning{};
  out.panX = m_panX;
  out.panY = m_panY;
  out.centrePercent = m_centrePercent;
  out.panFlag = m_panFlag;
  if (m_pPositioning == nullptr) {
    out.type = 1;
    return;
  }
  out.type = m_pPositioning->type;
  out.flags = m_pPositioning->flags;
  out.attenuation = dynamic_cast<const CSndAttenuation*>(m_pPositioning->pAttenuation);
  // Both kinds of 3D sound have their cone: a path's moves with it.
  if (out.attenuation != nullptr && out.attenuation->IsConeEnabled()) {
    out.coneInnerHalfAngle = out.attenuation->GetConeInnerHalfAngle();
    out.coneOuterHalfAngle = out.attenuation->GetConeOuterHalfAngle();
    out.coneOutsideVolume = out.attenuation->GetConeOutsideVolume();
    out.coneLowPass = out.attenuation->GetConeLowPass();
  }
  if (out.type == kSndPositioningPath) {
    // The path moves the sound; without one it stays at the origin.
    if (m_pPositions == nullptr) {
      // One entry is enough, since only element 0 is written for a path. If the allocation fails,
      // the pointer stays null and the write below is skipped.
      auto* const entry =
          static_cast<SndSoundPosition*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(SndSoundPosition)));
      if (entry != nullptr) {
        m_pPositions = entry;
        m_numPositions = 1;
      }
    }
    if (m_pPath != nullptr) {
      // The loop bit may have come from a game parameter since the path was set up.
      m_pPath->SetLooping((m_pPositioning->flags & kSndPositioningLoopPath) != 0);
    }
    if (m_pPositions != nullptr) {
      m_pPositions[0].position = m_pPath != nullptr ? m_pPath->GetPosition() : SndVector{};
      m_pPositions[0].orientation = SndVector{0.0f, 0.0f, -1.0f};
    }
    out.pPositions = m_pPositions;
    out.numPositions = m_numPositions;
    out.listenerMask = m_pGameObj != nullptr ? m_pGameObj->GetActiveListeners() : m_listenerMask;
    return;
  }
  out.spread = m_spread;
  out.focus = m_focus;
  out.positioningPriority = static_cast<float>(m_positioningPriority) * 0.01f;
  if (out.type != kSndPositioningGame) {
    return;
  }
  // Without a game object the index is -1, which leads to the branch for unbound sounds.
  const int32_t bound = m_pGameObj != nullptr ? m_pGameObj->GetListenerIndex() : -1;
  SndListenerPose pose;
  if (bound >= 0 && g_pListenerView != nullptr &&
      g_pListenerView->GetListenerPose(static_cast<uint32_t>(bound), pose)) {
    // Bound to a listener: one position just in front of it, facing it.
    if (m_pPositions == nullptr || m_numPositions != 1) {
      auto* const entry =
          static_cast<SndSoundPosition*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(SndSoundPosition)));
      if (entry != nullptr) {
        if (m_pPositions != nullptr) {
          SND::MemoryMgr::Free(g_DefaultPoolId, m_pPositions);
        }
        m_pPositions = entry;
        m_numPositions = 1;
      }
    }
    // Tested again because a failed allocation above may have left several positions, or none;
    // these are then handed out unchanged.
    if (m_pPositions != nullptr && m_numPositions == 1) {
      m_pPositions[0].position =
          SndVector{pose.position.x + pose.front.x * 0.001f, pose.position.y + pose.front.y * 0.001f,
                    pose.position.z + pose.front.z * 0.001f};
      m_pPositions[0].orientation = SndVector{-pose.front.x, -pose.front.y, -pose.front.z};
    }
    // The listener index goes above the low three bits, which are kept: listener 2 with low bits 5
    // gives 21. The mask below is then 4, that listener alone.
    m_listenerBinding = static_cast<uint8_t>((bound << 3) | (m_listenerBinding & 0x7));
    out.listenerMask = static_cast<uint8_t>(1u << bound);
  } else {
    // Positions are copied once and then reused, unless the dynamic flag asks for a new copy at
    // each call.
    if ((m_flagsA & kPositionsCopied) == 0 || (m_pPositioning->flags & kSndPositioningDynamic) != 0) {
      CopyGameObjectPositions();
    }
    m_listenerMask = m_pGameObj != nullptr ? m_pGameObj->GetActiveListeners() : m_listenerMask;
    out.listenerMask = m_listenerMask;
    // The priority follows the distance in this branch only; path sounds and sounds bound to a
    // listener keep the one they have.
    RecomputeDistancePriority();
  }
  out.pPositions = m_pPositions;
  out.numPositions = m_numPositions;
}
