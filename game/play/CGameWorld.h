#pragma once

#include "engine/base/IGameWorld.h"

// The gameplay's world as the engine asks about it: the heroes of the play state and
// of the tutorial.
class CGameWorld final : public IGameWorld {
public:
  static CGameWorld& GetInstance();

  std::optional<CMatrix> PlayStateHero() const override;
  // The hero's matrix and its gun's.
  std::optional<HeroMatrices> CurrentHero() const override;
};
