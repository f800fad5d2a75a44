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
  // While the tutorial's map view or the play state's overview is on, the sound-effects
  // and voices volumes it saved before silencing them (true); false when neither is on.
  virtual bool MapViewVolumes(std::int32_t& /*effects*/, std::int32_t& /*voices*/) const { return false; }
  // While one of them is on, makes these the volumes it gives back when it ends, and
  // leaves its silence as it is (true); false when neither is on.
  virtual bool KeepMapViewVolumes(std::int32_t /*effects*/, std::int32_t /*voices*/) { return false; }

protected:
  ~IPlayStates() = default;
};
