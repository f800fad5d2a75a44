/*
 * Serves the screens between waves with sounds, music and hero actions. Event IDs go straight to
 * the sound engine, while table indices go through the sound manager, so the two kinds of number
 * cannot be swapped.
 */
#include "flow/states/BetweenWaves.h"

#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/sound/CSoundManager.h"
#include "engine/sound/ISoundEngineApi.h"
#include "flow/menus/MenuServices.h"
#include "game/actors/CRur.h"
#include "game/play/CTestingState.h"

void PostScreenSound(std::uint32_t eventId) {
  CSoundManager* const sound = MenuSoundManager();
  ISoundEngineApi* const engine = GameServices::Installed().soundEngine;
  if (sound != nullptr && sound->Started() && engine != nullptr) {
    engine->PostEvent(eventId, sound->DefaultGameObject());
  }
}

void StartScreenMusic(std::uint32_t code, std::int32_t musicIndex) {
  CGame* const game = CGame::GetInstance();
  if (game->MusicCode() == code) {
    return;
  }
  if (CSoundManager* const sound = MenuSoundManager()) {
    // Uses the old music code, so it has to run before SetMusicCode replaces it.
    sound->PlaySound(game->MusicCode(), 0);
  }
  PostScreenSound(kScreenMusicInEventId);
  // Stored whether or not a sound was posted, so a repeated call with this code does nothing.
  game->SetMusicCode(code);
  PlayMenuSound(musicIndex);
}

CRur* PlayStateHero() {
  return CTestingState::GetInstance().Hero();
}

void StartHeroAction(CRur* hero, std::int32_t state) {
  if (hero == nullptr) {
    return;
  }
  hero->SetActionState(state);
  hero->SetCelebrationStart(true);
}
