#pragma once

#include "flow/menus/CMenuSprite.h"

// The pause menu's board, over the game on layer 1.
class CPauseMenuBG final : public CMenuSprite {
public:
  CPauseMenuBG();
  void Update(float) override {}
  void Render() override {}
};
