/*
 * Gives the menu screens one place to reach input, sound and the back buffer's size. Services are
 * cast to their concrete kinds on each call, so one of another kind counts as absent and calls to
 * it are skipped. The game's music code keeps the menu music from being started again over itself.
 */
#include "flow/menus/MenuServices.h"

#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/input/CInputManager.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/sound/CSoundManager.h"
#include "engine/ui2d/IBitTextObject.h"

namespace {

constexpr std::int32_t kMenuMusicEvent = 66;
constexpr std::uint32_t kMenuMusicCode = 1;

CInputManager* MenuInput() {
  return dynamic_cast<CInputManager*>(GameServices::Installed().input);
}

} // namespace

CDIKeyboard* MenuKeyboard() {
  CInputManager* const input = MenuInput();
  return input != nullptr ? input->Keyboard() : nullptr;
}

CDIMouse* MenuMouse() {
  CInputManager* const input = MenuInput();
  return input != nullptr ? input->Mouse() : nullptr;
}

CSoundManager* MenuSoundManager() {
  return dynamic_cast<CSoundManager*>(GameServices::Installed().sound);
}

void ClearMenuInputState() {
  if (CInputManager* const input = MenuInput()) {
    input->ClearState();
  }
}

BackBufferSize CurrentBackBuffer() {
  const auto& present = CGame::GetInstance()->PresentParams();
  return {present.backBufferWidth, present.backBufferHeight};
}

// Scales in place, so a second call on the same text scales it again: with factors of 1.5, a size
// of 30 becomes 45 and then 67.5.
void FitMenuText(IBitTextObject* text) {
  if (text == nullptr || text->record == nullptr) {
    return;
  }
  const CGame* const game = CGame::GetInstance();
  text->record->size *= game->Scale2DX();
  text->record->spacing *= game->Scale2DY();
}

void PlayMenuSound(std::int32_t index) {
  if (CSoundManager* const sound = MenuSoundManager()) {
    sound->PlayEvent(index);
  }
}

void StartMenuMusic() {
  CGame* const game = CGame::GetInstance();
  if (game->MusicCode() == kMenuMusicCode) {
    return;
  }
  CSoundManager* const sound = MenuSoundManager();
  if (sound != nullptr) {
    // Has to come before SetMusicCode, since the old code names the cue that ends the playing
    // music.
    sound->PlaySound(game->MusicCode(), sound->DefaultGameObject());
  }
  // Set even without a sound manager, so later calls return early.
  game->SetMusicCode(kMenuMusicCode);
  PlayMenuSound(kMenuMusicEvent);
}
