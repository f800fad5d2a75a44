#pragma once

#include <cstdint>

class IGameState;

// The states the level select and the main menu change to: the play state, set up to
// start at a level and wave (0-based), and the tutorial. Null for one that does not
// exist: the row that would start it does nothing.
class IPlayStates {
public:
  virtual IGameState* PlayStateAt(std::int32_t level, std::int32_t wave) = 0;
  virtual IGameState* TutorialState() = 0;

protected:
  ~IPlayStates() = default;
};
