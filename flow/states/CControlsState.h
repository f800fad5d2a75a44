#pragma once

#include "engine/core/IGameState.h"

#include <vector>

class C2DObject;

// The picture of the game's controls over the main menu or the pause menu; Escape,
// Enter or Space closes it. The game object hides the menu beneath while it is on top.
class CControlsState final : public IGameState {
public:
  static CControlsState& GetInstance();

  void Enter() override;
  void Input() override;
  void Update(float) override {}
  void Render() override {}
  void Exit() override;

  const std::vector<C2DObject*>& Sprites() const { return sprites_; }

private:
  CControlsState() = default;

  std::vector<C2DObject*> sprites_;
};
