/*
 * Each outcome loads a wave into the play state and then pops this state. A won last level returns
 * before both, so the state stays up and makes the same check at its next Update.
 */
#include "flow/states/CWaveOutcomeState.h"

#include "engine/core/CGame.h"
#include "game/play/CTestingState.h"
#include "game/spawn/CSpawnManager.h"

void CWaveOutcomeState::Update(float /*frameTime*/) {
  CTestingState& play = CTestingState::GetInstance();
  const std::int32_t wave = play.CurrentWave();
  switch (outcome_) {
  case Outcome::Fail:
    play.LoadWave(wave, false, true);
    break;
  case Outcome::Win:
    if (play.CurrentLevel() + 1 >= CSpawnManager::GetInstance().LevelCount()) {
      return; // the last level: it stays won
    }
    play.LoadWave(wave + 1, true, true);
    break;
  case Outcome::Pass:
    play.LoadWave(wave + 1, true, true);
    break;
  }
  CGame::GetInstance()->PopState(this);
}
