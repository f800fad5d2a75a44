#pragma once
// A node's record of one state group: which state object each state of the group maps
// to, the current state, the four offsets in force and the transitions moving them. It
// is the user of those transitions, and keeps its node active while one runs.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndKeyArray.h"
#include "sound/hierarchy/SndStateGroupChunk.h"

class CSndParameterNodeBase;

class CSndStateGroupChunk final : public SndStateGroupChunk {
public:
  CSndStateGroupChunk(CSndParameterNodeBase& owner, uint32_t groupID, uint32_t currentState)
      : m_owner(owner), m_groupID(groupID), m_currentState(currentState) {}
  // Releases every state object still mapped.
  ~CSndStateGroupChunk();
  CSndStateGroupChunk(const CSndStateGroupChunk&) = delete;
  CSndStateGroupChunk& operator=(const CSndStateGroupChunk&) = delete;

  // Maps the state to the loaded state object of that ID, replacing what it mapped to,
  // then the node recomputes its state values. SND_InvalidPoolId (14) for state 0,
  // SND_StateNotLoaded when the object is not in the state table.
  SNDRESULT AddState(SndUniqueID stateObjectID, uint32_t stateID);
  void RemoveState(uint32_t stateID);
  void RemoveAllStates();
  // The mapped state object, or null.
  CSndState* GetState(uint32_t stateID);
  uint32_t GetNumStates() const { return m_states.Count(); }

  // Each running transition leaves the manager and stops keeping the node active.
  void StopTransitions();
  // Pitch, low-pass, volume, then LFE.
  void PauseTransitions(bool pause);
  // Back to the mapped state's values: a running transition is retargeted to them at
  // once, an unmapped state gives zero offsets and stops every transition.
  void RecalcValues();
  // The offsets for the mask's bits (kSndAudioParam*).
  void AddValues(float& volume, float& lfe, float& pitch, float& lpf, uint32_t mask) const;

  uint32_t GetGroupID() const { return m_groupID; }
  uint32_t GetCurrentStateID() const { return m_currentState; }
  void SetSyncType(uint8_t type) { m_flags = static_cast<uint8_t>(type & kSyncTypeMask); }
  uint8_t GetSyncType() const { return m_flags & kSyncTypeMask; }
  float GetVolume() const { return m_volume; }
  float GetLFE() const { return m_lfe; }
  float GetPitch() const { return m_pitch; }
  float GetLPF() const { return m_lpf; }

  // ---- what the state manager calls -------------------------------------------------

  CSndState* GetCurrentState() override { return GetState(m_currentState); }
  void SetCurrentState(uint32_t stateID) override { m_currentState = stateID; }
  CSndTransition* GetStateTransition(SndStateProperty property) override;
  // A transition keeps the node active while it runs; one already held is ended.
  void SetStateTransition(CSndTransition* transition, SndStateProperty property) override;
  bool SetVolume(float value) override { return Store(m_volume, value); }
  bool SetLFE(float value) override { return Store(m_lfe, value); }
  bool SetPitch(float value) override { return Store(m_pitch, value); }
  bool SetLPF(float value) override { return Store(m_lpf, value); }

  // The step of one of the transitions (volume 0x10000, pitch 0x20000, low-pass 0x40000,
  // LFE 0x80000); the node recomputes what depends on states.
  void TransitionUpdate(uint32_t targetParameter, float value, bool lastStep) override;

private:
  static constexpr uint8_t kSyncTypeMask = 0x1F;

  struct Mapping {
    CSndState* pState;
    SndUniqueID objectID;
  };

  static bool Store(float& field, float value) {
    const bool changed = field != value;
    field = value;
    return changed;
  }
  // Null for any other target.
  float* OffsetOf(uint32_t targetParameter, SndStateProperty& property);

  CSndParameterNodeBase& m_owner;
  float m_volume = 0.0f; // dB
  float m_lfe = 0.0f;    // dB
  float m_pitch = 0.0f;  // cents
  float m_lpf = 0.0f;
  CSndTransition* m_transitions[kSndNumStateProperties] = {}; // by SndStateProperty
  SndKeyArray<uint32_t, Mapping, 5> m_states;
  const uint32_t m_groupID;
  uint32_t m_currentState;
  uint8_t m_flags = 0;
};
