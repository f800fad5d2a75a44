#pragma once

#include "flow/menus/CMenuSprite.h"

// The options screen's background, stretched over the whole back buffer on every update.
class COptionsMenuBG final : public CMenuSprite {
public:
  COptionsMenuBG();
  void Update(float frameTime) override;
  void Render() override {}
};
