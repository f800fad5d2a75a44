#pragma once
// What one ducking bus does to a ducked bus: the current duck in dB and the fade that
// moves it. The ducked bus keeps one per bus that ducks it; the fade reports each step
// here, and the ducked bus hears how its ducking total moved.

#include <cstdint>

#include "sound/core/ISndTransitionUser.h"
#include "sound/core/SndTypes.h"

class CSndBus;
class CSndTransition;

// The target parameter of a duck fade.
inline constexpr uint32_t kSndTransitionDuck = 0x10000;

class SndDuckItem final : public ISndTransitionUser {
public:
  // Bound to the ducked bus, still, at 0 dB. 1.
  SNDRESULT Init(CSndBus* bus);
  // A running fade is taken off the transition manager's list and forgotten. 1.
  SNDRESULT Term();

  // A step of the fade: the bus is told how much its ducking total moved.
  void TransUpdateValue(uint32_t targetParameter, float value, bool done);
  void TransitionUpdate(uint32_t targetParameter, float value, bool lastStep) override {
    TransUpdateValue(targetParameter, value, lastStep);
  }

  CSndBus* m_pBus = nullptr;
  CSndTransition* m_pTransition = nullptr;
  float m_volume = 0.0f; // dB
};
