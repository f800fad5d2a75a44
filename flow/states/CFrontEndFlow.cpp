/*
 * Translates between the roles the game object knows and the concrete screens, and forwards its
 * HUD and menu calls to the singletons that do the work. RoleOf goes from a state pointer to a
 * role by comparing addresses, and StateOf goes back for the roles that can be asked for. Apart
 * from the world pointers set from outside, the object keeps nothing of its own.
 */
#include "flow/states/CFrontEndFlow.h"

#include "flow/hud/CHUD.h"
#include "flow/states/CControlsState.h"
#include "flow/states/CItemShopState.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/COptionsMenuState.h"
#include "flow/states/CPauseMenuState.h"
#include "flow/states/CTutorialState.h"
#include "flow/states/CVideoState.h"
#include "flow/states/CWaveFailState.h"
#include "flow/states/CWavePassState.h"
#include "flow/states/CWinState.h"

CFrontEndFlow& CFrontEndFlow::GetInstance() {
  static CFrontEndFlow flow;
  return flow;
}

IGameFlow::Role CFrontEndFlow::RoleOf(const IGameState* state) const {
  // Must come first: a state that lives for one visit may have a null Current, and a null pointer
  // would then be taken for that state.
  if (state == nullptr) {
    return Role::Other;
  }
  if (state == &CPauseMenuState::GetInstance()) {
    return Role::Pause;
  }
  if (state == &CTutorialState::GetInstance()) {
    return Role::Tutorial;
  }
  if (state == &CMainMenuState::GetInstance()) {
    return Role::MainMenu;
  }
  if (state == &CControlsState::GetInstance()) {
    return Role::Controls;
  }
  if (state == &COptionsMenuState::GetInstance()) {
    return Role::Options;
  }
  if (state == &CVideoState::GetInstance()) {
    return Role::Video;
  }
  // Asks Current and not GetInstance for the wave and win states, so that a mere question about a
  // pointer does not go through the call StateOf uses to obtain one.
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
  // Screens without a role of their own, such as the credits and the high scores, end here.
  return Role::Other;
}

// Not the full inverse of RoleOf: MainMenu, Controls, Video and Other give null, so a caller has
// to check the result before pushing it.
IGameState* CFrontEndFlow::StateOf(Role role) {
  switch (role) {
  case Role::Pause:
    return &CPauseMenuState::GetInstance();
  case Role::Tutorial:
    return &CTutorialState::GetInstance();
  case Role::Options:
    return &COptionsMenuState::GetInstance();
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

void CFrontEndFlow::HideHud(int mode) {
  CHUD::GetInstance().Hide(mode);
}

void CFrontEndFlow::RestoreHud() {
  CHUD::GetInstance().Restore();
}

void CFrontEndFlow::InitHud() {
  CHUD::GetInstance().Init();
}

void CFrontEndFlow::ShutdownHud() {
  CHUD::GetInstance().Shutdown();
}

void CFrontEndFlow::UpdateHud(float frameTime) {
  CHUD::GetInstance().Update(frameTime);
}

void CFrontEndFlow::HideWaveElements() {
  CHUD::GetInstance().HideWaveElements();
}

void CFrontEndFlow::ShowWaveIntro(std::int32_t level, std::int32_t wave) {
  CHUD::GetInstance().ShowWaveIntro(level, wave);
}

void CFrontEndFlow::ShowScore(std::uint32_t amount, std::int32_t combo, std::int32_t sameKind,
                              std::uint32_t multiplier, bool aboveRequired) {
  // The HUD takes multiplier before sameKind, the reverse of this interface. Both are integers, so
  // a mix-up would compile without an error.
  CHUD::GetInstance().ShowScore(amount, combo, multiplier, sameKind, aboveRequired);
}

bool CFrontEndFlow::IsVideoPlaying() const {
  return CVideoState::GetInstance().IsPlaying();
}

void CFrontEndFlow::HideMainMenu() {
  CMainMenuState::GetInstance().HideMenu();
}

void CFrontEndFlow::ShowMainMenu() {
  CMainMenuState::GetInstance().ShowMenu();
  // The menu is rebuilt after it is shown; RestorePauseMenu keeps the same order for the pause
  // menu.
  CMainMenuState::GetInstance().RebuildMenu();
}

void CFrontEndFlow::HidePauseMenu() {
  CPauseMenuState::GetInstance().HideMenu();
}

void CFrontEndFlow::RestorePauseMenu() {
  CPauseMenuState::GetInstance().RestoreMenu();
  CPauseMenuState::GetInstance().RebuildMenu();
}
