#include "flow/states/CFrontEndFlow.h"

#include "flow/states/CControlsState.h"
#include "flow/states/CMainMenuState.h"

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
  return Role::Other;
}

void CFrontEndFlow::HideMainMenu() {
  CMainMenuState::GetInstance().HideMenu();
}

void CFrontEndFlow::ShowMainMenu() {
  CMainMenuState::GetInstance().ShowMenu();
  CMainMenuState::GetInstance().RebuildMenu();
}
