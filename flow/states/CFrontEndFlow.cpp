#include "flow/states/CFrontEndFlow.h"

#include "engine/core/CGame.h"
#include "flow/states/CControlsState.h"
#include "flow/states/CItemShopState.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CWaveFailState.h"
#include "flow/states/CWavePassState.h"
#include "flow/states/CWinState.h"
#include "game/play/CTestingState.h"

CFrontEndFlow& CFrontEndFlow::GetInstance() {
  static CFrontEndFlow flow;
  return flow;
}

IGameFlow::Role CFrontEndFlow::RoleOf(const IGameState* state) const {
  if (state == nullptr) {
    return Role::Other;
  }
  if (state == &CMainMenuState::GetInstance()) {
    return Role::MainMenu;
  }
  if (state == &CControlsState::GetInstance()) {
    return Role::Controls;
  }
  if (state == CWaveFailState::Current()) {
    return Role::WaveFail;
  }
  if (state == CWavePassState::Current()) {
    return Role::WavePass;
  }
  if (state == &CItemShopState::GetInstance()) {
    return Role::ItemShop;
  }
  if (state == CWinState::Current()) {
    return Role::Win;
  }
  return Role::Other;
}

IGameState* CFrontEndFlow::StateOf(Role role) {
  switch (role) {
  case Role::WaveFail:
    return CWaveFailState::GetInstance();
  case Role::WavePass:
    return CWavePassState::GetInstance();
  case Role::ItemShop:
    return &CItemShopState::GetInstance();
  case Role::Win:
    return CWinState::GetInstance();
  default:
    return nullptr;
  }
}

void CFrontEndFlow::UpdateHud(float /*frameTime*/) {
  const float countdown = CTestingState::GetInstance().Countdown();
  if (countdown > kControlsOffAbove) {
    CGame::GetInstance()->SetControlsEnabled(false);
  } else if (countdown <= kControlsOnAt) {
    CGame::GetInstance()->SetControlsEnabled(true);
  }
}

void CFrontEndFlow::HideMainMenu() {
  CMainMenuState::GetInstance().HideMenu();
}

void CFrontEndFlow::ShowMainMenu() {
  CMainMenuState::GetInstance().ShowMenu();
  CMainMenuState::GetInstance().RebuildMenu();
}
