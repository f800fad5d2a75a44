/*
 * Works out how an action moves one game object's offsets and mute level, either at once or by a
 * fade run by the transition manager. A change looks first for a fade already running on that
 * value and retargets it; else it starts one or applies the value directly. Fades report back
 * through TransitionUpdate, which stores the step and tells the owning node. Offsets reach the
 * node as deltas, the mute level as a ratio.
 */
#include "sound/hierarchy/nodes/CSndPerObjectParams.h"

#include <algorithm>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/math/SndSaturate.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/hierarchy/CSndTransitionManager.h"

namespace {

// Mute levels run in dB from this floor to 0, and the pair maps them to a ratio: -48.15 dB gives
// 48.15 / 96.3 = 0.5.
constexpr float kSilenceDb = -96.3f;
constexpr float kInverseSilence = 0.010384216f; // 1 / 96.3

// The mute row has property 0 because its changes go out as mute notifications, not as parameter
// deltas.
struct FieldInfo {
  uint32_t target;
  uint32_t property; // of the node's notification
};

// By SndObjectField.
constexpr FieldInfo kFields[kSndNumObjectFields] = {
    {kSndTransitionVolume, SndParam_Volume},
    {kSndTransitionLfe, SndParam_Lfe},
    {kSndTransitionLowPass, SndParam_Lpf},
    {kSndTransitionPitch, SndParam_Pitch},
    {kSndTransitionMute, 0},
    {kSndTransitionFeedbackVolume, SndParam_FeedbackVolume},
};

bool FieldOf(uint32_t target, uint32_t& index) {
  for (uint32_t i = 0; i < kSndNumObjectFields; ++i) {
    if (kFields[i].target == target) {
      index = i;
      return true;
    }
  }
  return false;
}

// The values move in their own units, decibels included: a mute fade then ends exactly
// at silence or at the full level.
CSndTransition* StartFade(ISndTransitionUser& user, uint32_t target, float from, float to, uint32_t curve,
                          uint32_t timeMs) {
  if (g_pTransitionManager == nullptr) {
    return nullptr;
  }
  SndTransitionParameters parameters;
  parameters.user = &user;
  parameters.targetParameter = target;
  parameters.startValue = from;
  parameters.targetValue = to;
  parameters.durationMs = timeMs;
  parameters.shape = curve;
  parameters.dBMode = false;
  return g_pTransitionManager->AddTransitionToList(parameters, true, SndTransitionList::Fades);
}

} // namespace

// The fades hold a pointer to this object as their user, so they must leave the manager's list
// before it goes.
CSndPerObjectParams::~CSndPerObjectParams() {
  for (CSndTransition*& transition : m_transitions) {
    if (transition != nullptr && g_pTransitionManager != nullptr) {
      g_pTransitionManager->RemoveTransitionFromList(transition);
    }
    transition = nullptr;
  }
}

// With value -10 and base -6, kind 1 gives an offset of -4; kind 2 would add -10 to the offset, or
// to a running fade's target.
void CSndPerObjectParams::ChangeValue(SndObjectField field, uint32_t kind, float value, float base,
                                      uint32_t curve, uint32_t timeMs) {
  const uint32_t index = Index(field);
  float given = value;
  if (kind == 0) {
    given = 0.0f;
  } else if (kind == 1) {
    given = value - base;
  }
  if (CSndTransition* const running = m_transitions[index]) {
    if (g_pTransitionManager != nullptr) {
      // A relative change moves the fade's target, worked out here so that it is held
      // like any other offset.
      const float target = SndHeldOffset(kind == 2 ? running->m_fTargetValue + value : given);
      g_pTransitionManager->ChangeParameter(running, kFields[index].target, target, timeMs, curve,
                                            kind == 1 ? SndValueMeaning::Absolute : SndValueMeaning::Default);
    }
    return;
  }
  float& offset = m_offsets[index];
  const float target = SndHeldOffset(kind == 2 ? offset + value : given);
  // An offset already at its target needs no fade; it falls through and sends a delta of 0.
  if (target != offset && timeMs != 0) {
    m_transitions[index] = StartFade(*this, kFields[index].target, offset, target, curve, timeMs);
    if (m_transitions[index] != nullptr) {
      return;
    }
    // Without a fade the change is made at once.
  }
  const float old = offset;
  offset = target;
  m_owner.ParamNotification(kFields[index].property, target - old, m_pGameObj);
}

void CSndPerObjectParams::ChangeMute(float targetDb, uint32_t curve, uint32_t timeMs) {
  const uint32_t index = Index(SndObjectField::Mute);
  if (CSndTransition* const running = m_transitions[index]) {
    if (g_pTransitionManager != nullptr) {
      g_pTransitionManager->ChangeParameter(running, kSndTransitionMute, targetDb, timeMs, curve,
                                            SndValueMeaning::Default);
    }
    return;
  }
  if (timeMs != 0) {
    // The inverse of the mapping in TransitionUpdate: ratio 0.5 gives 0.5 * 96.3 - 96.3 = -48.15
    // dB.
    const float level = m_muteRatio * -kSilenceDb + kSilenceDb;
    m_transitions[index] = StartFade(*this, kSndTransitionMute, level, targetDb, curve, timeMs);
    if (m_transitions[index] != nullptr) {
      return;
    }
  }
  // An immediate change takes the path of a fade's last step, so ratio and notification are made
  // in one place.
  TransitionUpdate(kSndTransitionMute, targetDb, true);
}

void CSndPerObjectParams::TransitionUpdate(uint32_t targetParameter, float value, bool lastStep) {
  uint32_t index = 0;
  if (!FieldOf(targetParameter, index)) {
    return;
  }
  if (lastStep) {
    // Forgotten before the node is told, so that a later change starts a new fade and does not
    // retarget the ended one.
    m_transitions[index] = nullptr;
  }
  if (index == Index(SndObjectField::Mute)) {
    m_muteRatio = std::clamp((value - kSilenceDb) * kInverseSilence, 0.0f, 1.0f);
    if (m_pGameObj != nullptr) {
      m_owner.MuteNotification(m_muteRatio, m_pGameObj, this);
    } else {
      m_owner.MuteNotificationAll(m_muteRatio, this);
    }
    return;
  }
  // Steps carry the absolute offset but the node wants the difference: going from -2 to -5 sends
  // -3.
  const float old = m_offsets[index];
  m_offsets[index] = value;
  m_owner.ParamNotification(kFields[index].property, value - old, m_pGameObj);
}
