#include "flow/states/CSplashScreenState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/input/CDIMouse.h"
#include "engine/render/C2DRenderInstance.h"
#include "flow/menus/CAudioLogoScreen.h"
#include "flow/menus/CLogoScreen.h"
#include "flow/menus/CVarnholtLogo.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/CMainMenuState.h"
#include "platform/input/InputRecord.h"

CSplashScreenState& CSplashScreenState::GetInstance() {
  static CSplashScreenState state;
  return state;
}

void CSplashScreenState::Enter() {
  current_ = 0;
  leaving_ = false;
  logos_[0] = PoolNew<CVarnholtLogo>();
  logos_[1] = PoolNew<CLogoScreen>();
  logos_[2] = PoolNew<CAudioLogoScreen>();
  CEventSystem* const events = CEventSystem::GetInstance();
  if (!events->IsRegistered(kLogoEndedEvent, this)) {
    events->RegisterListener(kLogoEndedEvent, this);
  }
}

void CSplashScreenState::LeaveForMainMenu() {
  // A skip and a logo's end in the same frame, or an end repeated, change only once.
  if (leaving_) {
    return;
  }
  leaving_ = true;
  CGame::GetInstance()->ChangeState(&CMainMenuState::GetInstance());
}

void CSplashScreenState::Input() {
  CDIKeyboard* const keyboard = MenuKeyboard();
  if (keyboard != nullptr) {
    const auto held = static_cast<unsigned char>(keyboard->GetHeldChar());
    if (held >= 1 && held <= 127) {
      LeaveForMainMenu();
      return;
    }
  }
  const CDIMouse* const mouse = MenuMouse();
  if (mouse != nullptr && mouse->WasPressed(plat::MouseButtonOffset(0))) {
    LeaveForMainMenu();
  }
}

void CSplashScreenState::Update(float frameTime) {
  if (current_ >= kLogoCount || leaving_) {
    return;
  }
  CFadingLogo* const logo = logos_[current_];
  // A logo the pool had no room for, or no room for its picture, never fades and so
  // never tells its end: waited for, it held the player on an empty screen until a key.
  if (logo == nullptr || logo->record == nullptr) {
    NextLogo();
    return;
  }
  logo->Update(frameTime);
}

void CSplashScreenState::Render() {
  for (std::size_t i = 0; i < kLogoCount; ++i) {
    CFadingLogo* const logo = logos_[i];
    if (logo != nullptr && logo->record != nullptr) {
      logo->record->visible = i == current_;
    }
  }
}

void CSplashScreenState::HandleEvent(const GameEvent& event) {
  if (event.type != kLogoEndedEvent || leaving_) {
    return;
  }
  NextLogo();
}

void CSplashScreenState::NextLogo() {
  if (current_ + 1 < kLogoCount) {
    ++current_;
    return;
  }
  LeaveForMainMenu();
}

void CSplashScreenState::Exit() {
  for (CFadingLogo*& logo : logos_) {
    DisposeMenuObject(logo);
    logo = nullptr;
  }
  CEventSystem::GetInstance()->UnregisterListener(kLogoEndedEvent, this);
}
