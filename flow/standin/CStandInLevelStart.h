#pragma once

#include "engine/core/IGameState.h"

// Until the front end is there, the game's first state does what choosing the first
// level does: it reads the spawn table when it is entered and, on its first frame,
// starts the play state at level 0, wave 0.
class CStandInLevelStart final : public IGameState {
public:
  void Enter() override;
  void Input() override {}
  void Update(float frameTime) override;
  void Render() override {}
  void Exit() override {}
};
