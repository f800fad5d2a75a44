/*
 * Starts play without a menu: entering prepares the spawn manager, and the first update hands over
 * to the play state.
 */
#include "flow/standin/CStandInLevelStart.h"

#include "engine/core/CGame.h"
#include "game/play/CTestingState.h"
#include "game/spawn/CSpawnManager.h"

void CStandInLevelStart::Enter() {
  CSpawnManager::GetInstance().Init();
}

void CStandInLevelStart::Update(float /*frameTime*/) {
  CTestingState& play = CTestingState::GetInstance();
  // Level and wave are set before the change of state, so play starts with them.
  play.SetStartLevel(0);
  play.SetStartWave(0);
  CGame::GetInstance()->ChangeState(&play);
}
