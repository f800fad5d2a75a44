/*
 * Keeps pointers to the states that play waves, without owning them, and picks one by asking CGame
 * what is on top.
 */
#include "game/actors/WaveStates.h"

#include "engine/core/CGame.h"
#include "engine/core/IGameFlow.h"
#include "game/actors/IPlayWaveState.h"

namespace {

const IGameState* g_playState = nullptr;
IPlayWaveState* g_playWave = nullptr;
IWaveState* g_tutorialWave = nullptr;

} // namespace

void SetPlayWaveState(const IGameState* state, IPlayWaveState* wave) {
  // A null wave drops the state too, so PlayStateOnTop stops matching it.
  g_playState = wave != nullptr ? state : nullptr;
  g_playWave = wave;
}

IPlayWaveState* PlayWaveState() {
  return g_playWave;
}

void SetTutorialWaveState(IWaveState* wave) {
  g_tutorialWave = wave;
}

IWaveState* TutorialWaveState() {
  return g_tutorialWave;
}

bool PlayStateOnTop() {
  const IGameState* const top = CGame::GetInstance()->TopState();
  // Without the null test, a null top would equal an unset g_playState.
  return top != nullptr && top == g_playState;
}

bool TutorialOnTop() {
  return CGame::GetInstance()->TopRole() == IGameFlow::Role::Tutorial;
}

IWaveState* CurrentWaveState() {
  if (TutorialOnTop()) {
    return g_tutorialWave;
  }
  return g_playWave;
}
