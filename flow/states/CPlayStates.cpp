#include "flow/states/CPlayStates.h"

#include "game/play/CTestingState.h"

IGameState* CPlayStates::PlayStateAt(std::int32_t level, std::int32_t wave) {
  CTestingState& play = CTestingState::GetInstance();
  play.SetStartLevel(level);
  play.SetStartWave(wave);
  return &play;
}
