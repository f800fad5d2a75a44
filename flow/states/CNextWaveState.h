#pragma once

#include "engine/core/IGameState.h"

// In the item shop's place until the shop is built: on its first frame it sets up the
// wave after the one played (on the next level after a level's last wave) and pops. It
// shows nothing.
class CNextWaveState final : public IGameState {
public:
  void Enter() override {}
  void Input() override {}
  void Update(float frameTime) override;
  void Render() override {}
  void Exit() override {}
};
