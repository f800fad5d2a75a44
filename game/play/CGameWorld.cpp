/*
 * Answers the engine's questions about the hero by asking the registered wave states for theirs.
 * Matrices are handed out as values, so a caller keeps no pointer to a hero that a level load may
 * destroy.
 */
#include "game/play/CGameWorld.h"

#include "game/actors/CRur.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/WaveStates.h"

namespace {

const CRur* HeroOf(const IWaveState* wave) {
  return wave != nullptr ? wave->Hero() : nullptr;
}

} // namespace

CGameWorld& CGameWorld::GetInstance() {
  static CGameWorld world;
  return world;
}

std::optional<CMatrix> CGameWorld::PlayStateHero() const {
  const CRur* const hero = PlayStateOnTop() ? HeroOf(PlayWaveState()) : nullptr;
  if (hero == nullptr) {
    return std::nullopt;
  }
  return hero->World();
}

// Unlike PlayStateHero, this needs no play state on top: with any state but the tutorial there,
// the play state's hero still answers.
std::optional<HeroMatrices> CGameWorld::CurrentHero() const {
  const IWaveState* const wave = TutorialOnTop() ? TutorialWaveState() : PlayWaveState();
  const CRur* const hero = HeroOf(wave);
  if (hero == nullptr) {
    return std::nullopt;
  }
  return HeroMatrices{hero->World(), hero->Gun().World()};
}
