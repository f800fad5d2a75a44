#pragma once

#include "engine/base/IGameWorld.h"
#include "engine/math/CMatrix.h"

#include <optional>

namespace quill::test {

// The gameplay's world as a test sets it: which state is on top and where the heroes
// of the play state and the tutorial stand, each with or without a gun.
class FakeGameWorld final : public IGameWorld {
public:
  enum class Top { PlayState, Tutorial, Other };

  struct Hero {
    CMatrix world;
    std::optional<CMatrix> gun;
  };

  std::optional<CMatrix> PlayStateHero() const override {
    if (top != Top::PlayState || !playHero) {
      return std::nullopt;
    }
    return playHero->world;
  }
  std::optional<HeroMatrices> CurrentHero() const override {
    const std::optional<Hero>& hero = top == Top::Tutorial ? tutorialHero : playHero;
    if (!hero) {
      return std::nullopt;
    }
    return HeroMatrices{hero->world, hero->gun};
  }

  // The play state's hero at (x, y, z), turned as the identity.
  void PlaceHero(float x, float y, float z) {
    Hero hero;
    hero.world.SetIdentity();
    hero.world.m[3][0] = x;
    hero.world.m[3][1] = y;
    hero.world.m[3][2] = z;
    if (playHero) {
      hero.gun = playHero->gun;
    }
    playHero = hero;
  }

  Top top = Top::PlayState;
  std::optional<Hero> playHero;
  std::optional<Hero> tutorialHero;
};

} // namespace quill::test
