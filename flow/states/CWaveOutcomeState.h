#pragma once

#include "engine/core/IGameState.h"

// What follows a wave until the screens between waves are built: on its first frame a
// passed wave goes on to the next one, a failed one is tried again, and a won level goes
// on to the next level while there is one (the last one stays won). It shows nothing.
class CWaveOutcomeState final : public IGameState {
public:
  enum class Outcome { Fail, Pass, Win };

  explicit CWaveOutcomeState(Outcome outcome) : outcome_(outcome) {}

  void Enter() override {}
  void Input() override {}
  void Update(float frameTime) override;
  void Render() override {}
  void Exit() override {}

  Outcome GetOutcome() const { return outcome_; }

private:
  const Outcome outcome_;
};
