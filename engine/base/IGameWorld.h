#pragma once

#include "engine/math/CMatrix.h"

#include <optional>

// The hero's matrices as the visual effects follow them: its render instance's world
// matrix and its gun's, when the gun has an instance.
struct HeroMatrices {
  CMatrix world;
  std::optional<CMatrix> gun;
};

// What the engine asks of the world the gameplay runs: the engine cannot see the game
// states or the hero, which live above it. The gameplay provides it; without one there
// is no hero, and whoever asks keeps its own matrices.
class IGameWorld {
public:
  // The world matrix of the play state's hero while the play state is the top game
  // state; empty when another state is on top or the play state has no hero.
  virtual std::optional<CMatrix> PlayStateHero() const = 0;
  // The hero of the tutorial state when it is on top, else the play state's, with its
  // gun; empty when that state has no hero.
  virtual std::optional<HeroMatrices> CurrentHero() const = 0;

protected:
  ~IGameWorld() = default;
};
