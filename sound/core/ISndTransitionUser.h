#pragma once
// Whoever a transition moves a value for: playback instances, nodes, state chunks and
// music contexts. Called once per audio buffer while the transition runs. It sits
// beside the core's types, below the transitions themselves, so that the pipeline, the
// hierarchy and music can implement it without depending on the game syncs.

#include <cstdint>

class ISndTransitionUser {
public:
  virtual void TransitionUpdate(uint32_t targetParameter, float value, bool lastStep) = 0;

protected:
  ~ISndTransitionUser() = default;
};
