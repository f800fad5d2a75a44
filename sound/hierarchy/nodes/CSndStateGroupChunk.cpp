/*
 * Keeps a node's states for one state group and the four offsets (volume, pitch, low-pass, LFE)
 * that the current state adds to it. AddState maps a state ID to a referenced state object and has
 * the owner recalculate. RecalcValues takes the current state's values, either straight into the
 * offsets or into the transitions already moving them. Transitions write their steps through
 * TransitionUpdate, and AddValues adds the offsets to the caller's totals. Each transition slot in
 * use counts once in the owner's activity count, so slots and count must change together.
 */
#include "sound/hierarchy/nodes/CSndStateGroupChunk.h"

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/core/syncs/SndMathTables.h"
#include "sound/hierarchy/CSndState.h"
#include "sound/hierarchy/CSndTransitionManager.h"

namespace {

constexpr SNDRESULT kStateIDZero = SND_InvalidPoolId; // 14, as the engine answers an ID of 0

// Ties a property's transition slot to the target parameter and the getter that belong to it, so
// that RecalcValues can treat all four alike.
struct Offset {
  SndStateProperty property;
  uint32_t target;
  float (CSndState::*get)() const;
};

// The order in which a state's values are taken.
constexpr Offset kRecalcOrder[] = {
    {SndStateProperty::Volume, kSndTransitionVolume, &CSndState::GetVolume},
    {SndStateProperty::Pitch, kSndTransitionPitch, &CSndState::GetPitch},
    {SndStateProperty::Lpf, kSndTransitionLowPass, &CSndState::GetLpf},
    {SndStateProperty::Lfe, kSndTransitionLfe, &CSndState::GetLfe},
};

constexpr SndStateProperty kPauseOrder[] = {SndStateProperty::Pitch, SndStateProperty::Lpf,
                                            SndStateProperty::Volume, SndStateProperty::Lfe};

// The property's enum value is the index of its transition slot.
uint32_t Slot(SndStateProperty property) {
  return static_cast<uint32_t>(property);
}

} // namespace

CSndStateGroupChunk::~CSndStateGroupChunk() {
  for (const auto& entry : m_states) {
    // Gives back the reference that AddState took for the mapping.
    entry.value.pState->Release();
  }
  m_states.Term();
}

SNDRESULT CSndStateGroupChunk::AddState(SndUniqueID stateObjectID, uint32_t stateID) {
  // An old mapping of this ID goes first, so its reference is released before a new one is stored.
  // It is gone even when the call then fails.
  RemoveState(stateID);
  if (stateID == 0) {
    return kStateIDZero;
  }
  CSndIndexable* const object = g_pIndex != nullptr
                                    ? g_pIndex->GetTable(SndIndexTable::States).GetPtrAndAddRef(stateObjectID)
                                    : nullptr;
  if (object == nullptr) {
    return SND_StateNotLoaded;
  }
  // On success the map keeps the reference from the lookup; when the entry cannot be stored, it
  // must be given back here.
  if (m_states.Set(stateID, Mapping{static_cast<CSndState*>(object), stateObjectID}) == nullptr) {
    object->Release();
    return SND_InsufficientMemory;
  }
  // The new mapping may be for the state that is current now, so the owner's values are worked out
  // again.
  m_owner.RecalcStateValues();
  return SND_Success;
}

void CSndStateGroupChunk::RemoveState(uint32_t stateID) {
  if (const Mapping* const mapping = m_states.Find(stateID)) {
    // The pointer is copied out first, because the mapping is no longer valid once its entry is
    // unset.
    CSndState* const state = mapping->pState;
    m_states.Unset(stateID);
    state->Release();
  }
}

void CSndStateGroupChunk::RemoveAllStates() {
  while (!m_states.Empty()) {
    // Taking the last entry each time keeps the index valid while the map shrinks.
    RemoveState(m_states[m_states.Count() - 1].key);
  }
}

CSndState* CSndStateGroupChunk::GetState(uint32_t stateID) {
  const Mapping* const mapping = m_states.Find(stateID);
  // The pointer is borrowed: no reference is added, so it must not be kept beyond the mapping.
  return mapping != nullptr ? mapping->pState : nullptr;
}

CSndTransition* CSndStateGroupChunk::GetStateTransition(SndStateProperty property) {
  return m_transitions[Slot(property)];
}

void CSndStateGroupChunk::SetStateTransition(CSndTransition* transition, SndStateProperty property) {
  CSndTransition*& slot = m_transitions[Slot(property)];
  // Setting the same transition again must stop here, or it would be taken off the manager's list
  // and then stored as if still running.
  if (slot == transition) {
    return;
  }
  if (slot != nullptr) {
    if (g_pTransitionManager != nullptr) {
      g_pTransitionManager->RemoveTransitionFromList(slot);
    }
    // The old transition's count is dropped here and the new one's added below, so a replacement
    // leaves the total unchanged; passing null just empties the slot.
    m_owner.DecrementActivityCount(kSndCountAllRoutes);
  }
  if (transition != nullptr) {
    m_owner.IncrementActivityCount(kSndCountAllRoutes);
  }
  slot = transition;
}

// The offsets stay at the last value the transitions wrote; RecalcValues zeroes them itself
// afterwards.
void CSndStateGroupChunk::StopTransitions() {
  for (CSndTransition*& slot : m_transitions) {
    if (slot == nullptr) {
      continue;
    }
    if (g_pTransitionManager != nullptr) {
      g_pTransitionManager->RemoveTransitionFromList(slot);
    }
    slot = nullptr;
    m_owner.DecrementActivityCount(kSndCountAllRoutes);
  }
}

void CSndStateGroupChunk::PauseTransitions(bool pause) {
  if (g_pTransitionManager == nullptr) {
    return;
  }
  for (const SndStateProperty property : kPauseOrder) {
    if (CSndTransition* const transition = m_transitions[Slot(property)]) {
      if (pause) {
        g_pTransitionManager->Pause(transition);
      } else {
        g_pTransitionManager->Resume(transition);
      }
    }
  }
}

void CSndStateGroupChunk::RecalcValues() {
  const CSndState* const state = GetCurrentState();
  // Without a current state the group contributes nothing. The transitions must stop first, or
  // their next step would write over the zeros.
  if (state == nullptr) {
    StopTransitions();
    m_volume = m_lfe = m_pitch = m_lpf = 0.0f;
    return;
  }
  for (const Offset& offset : kRecalcOrder) {
    const float value = (state->*offset.get)();
    CSndTransition* const running = m_transitions[Slot(offset.property)];
    if (running == nullptr) {
      // OffsetOf also reports the property, which is known here. Its result needs no null test,
      // since it handles each target in kRecalcOrder.
      SndStateProperty ignored;
      *OffsetOf(offset.target, ignored) = value;
    } else if (g_pTransitionManager != nullptr) {
      // A value written directly would be lost at the transition's next step, so its target is
      // moved instead, with a time of 0.
      g_pTransitionManager->ChangeParameter(running, offset.target, value, 0, SndCurve_Linear,
                                            SndValueMeaning::Default);
    }
  }
}

// Adds to what the caller has gathered so far: a volume of -3 with a state offset of -6 becomes
// -9, but only if the mask has the volume bit.
void CSndStateGroupChunk::AddValues(float& volume, float& lfe, float& pitch, float& lpf,
                                    uint32_t mask) const {
  if ((mask & kSndAudioParamVolume) != 0) {
    volume += m_volume;
  }
  if ((mask & kSndAudioParamPitch) != 0) {
    pitch += m_pitch;
  }
  if ((mask & kSndAudioParamLpf) != 0) {
    lpf += m_lpf;
  }
  if ((mask & kSndAudioParamLfe) != 0) {
    lfe += m_lfe;
  }
}

float* CSndStateGroupChunk::OffsetOf(uint32_t targetParameter, SndStateProperty& property) {
  switch (targetParameter) {
  case kSndTransitionVolume:
    property = SndStateProperty::Volume;
    return &m_volume;
  case kSndTransitionPitch:
    property = SndStateProperty::Pitch;
    return &m_pitch;
  case kSndTransitionLowPass:
    property = SndStateProperty::Lpf;
    return &m_lpf;
  case kSndTransitionLfe:
    property = SndStateProperty::Lfe;
    return &m_lfe;
  default:
    // An unknown target leaves `property` as the caller set it.
    return nullptr;
  }
}

void CSndStateGroupChunk::TransitionUpdate(uint32_t targetParameter, float value, bool lastStep) {
  SndStateProperty property = SndStateProperty::Volume;
  if (float* const offset = OffsetOf(targetParameter, property)) {
    *offset = value;
    CSndTransition*& slot = m_transitions[Slot(property)];
    // The count goes down only if the slot was in use, so a last step without a stored transition
    // cannot unbalance it.
    if (lastStep && slot != nullptr) {
      slot = nullptr;
      m_owner.DecrementActivityCount(kSndCountAllRoutes);
    }
  }
  // State offsets are not sent as deltas; the owner is told to recalculate, and this happens even
  // for a target that matched no offset.
  m_owner.RecalcNotification();
}
