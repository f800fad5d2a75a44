#pragma once
// A node's record of one state group: its current state, the offsets in force and the
// transitions moving them. It is the user of those transitions.

#include <cstdint>

#include "sound/core/ISndTransitionUser.h"

class CSndState;
class CSndTransition;

// The state manager's index of the four offsets.
enum class SndStateProperty : uint32_t { Volume = 0, Lfe = 1, Pitch = 2, Lpf = 3 };
inline constexpr uint32_t kSndNumStateProperties = 4;

class SndStateGroupChunk : public ISndTransitionUser {
public:
  // The state object of the current state, or null when the node does not map it.
  virtual CSndState* GetCurrentState() = 0;
  virtual void SetCurrentState(uint32_t stateID) = 0;

  virtual CSndTransition* GetStateTransition(SndStateProperty property) = 0;
  virtual void SetStateTransition(CSndTransition* transition, SndStateProperty property) = 0;

  // Each returns whether the offset changed.
  virtual bool SetVolume(float value) = 0;
  virtual bool SetLFE(float value) = 0;
  virtual bool SetPitch(float value) = 0;
  virtual bool SetLPF(float value) = 0;

protected:
  ~SndStateGroupChunk() = default;
};
