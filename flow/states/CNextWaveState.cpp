/*
 * Removes the retirees, loads the wave after the current one, then pops itself, all in one update.
 */
#include "flow/states/CNextWaveState.h"

#include "engine/core/CGame.h"
#include "game/actors/RemoveAllRetirees.h"
#include "game/play/CTestingState.h"

void CNextWaveState::Update(float /*frameTime*/) {
  CTestingState& play = CTestingState::GetInstance();
  RemoveAllRetirees();
  play.LoadWave(play.CurrentWave() + 1, true, true);
  CGame::GetInstance()->PopState(this);
}
