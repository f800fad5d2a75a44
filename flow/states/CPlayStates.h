#pragma once

#include "flow/states/IPlayStates.h"

// The gameplay's states as the level select starts them: the play state, told the
// level and wave to start at (the level select has read the spawn table on entering).
class CPlayStates final : public IPlayStates {
public:
  IGameState* PlayStateAt(std::int32_t level, std::int32_t wave) override;
  IGameState* TutorialState() override;
  // The tutorial's map view, then the play state's overview.
  bool MapViewVolumes(std::int32_t& effects, std::int32_t& voices) const override;
  bool KeepMapViewVolumes(std::int32_t effects, std::int32_t voices) override;
};
