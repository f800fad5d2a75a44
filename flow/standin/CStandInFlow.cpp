/*
 * Keeps the flow's states in one static object and translates between their addresses and roles.
 * RoleOf and StateOf mirror each other, so a new role needs an entry in both.
 */
#include "flow/standin/CStandInFlow.h"

#include "engine/core/CGame.h"
#include "game/play/CTestingState.h"

CStandInFlow& CStandInFlow::GetInstance() {
  static CStandInFlow flow;
  return flow;
}

IGameFlow::Role CStandInFlow::RoleOf(const IGameState* state) const {
  if (state == &fail_) {
    return Role::WaveFail;
  }
  if (state == &pass_) {
    return Role::WavePass;
  }
  if (state == &win_) {
    return Role::Win;
  }
  // The level start state also lands here, and StateOf gives null for this role.
  return Role::Other;
}

IGameState* CStandInFlow::StateOf(Role role) {
  switch (role) {
  case Role::WaveFail:
    return &fail_;
  case Role::WavePass:
    return &pass_;
  case Role::Win:
    return &win_;
  default:
    return nullptr;
  }
}

void CStandInFlow::UpdateHud(float /*frameTime*/) {
  const float countdown = CTestingState::GetInstance().Countdown();
  // Above 1 and up to 3 neither branch runs and the controls stay as they were, so a countdown
  // from 4 turns them off at once and on only at 1.
  if (countdown > kControlsOffAbove) {
    CGame::GetInstance()->SetControlsEnabled(false);
  } else if (countdown <= kControlsOnAt) {
    CGame::GetInstance()->SetControlsEnabled(true);
  }
}
