/*
 * Runs a won level's screen on two countdowns: one for the celebration and then, on level 0 alone,
 * one for the cut-scene. Update moves the hero and the effects itself, then hands over to
 * Celebrate, CutScene or Leave by the time left. Leave marks the exit as the state's own and pops;
 * Exit gives back pictures and effects, deletes the object and then pushes the item shop or starts
 * the score entry. The HUD pointer is a global that may be null, so each use is tested first.
 */
#include "flow/states/CWinState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/IGameFlow.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/IEffect.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMenuSprite.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/BetweenWaves.h"
#include "flow/states/CSubmitScoreState.h"
#include "flow/states/IHudTransitions.h"
#include "game/actors/CRur.h"
#include "game/play/CTestingState.h"
#include "game/spawn/CSpawnManager.h"

#include <algorithm>

namespace {

CWinState* g_slot = nullptr;
IHudTransitions* g_hud = nullptr;

// The cut-scene's phases, by the time it has left.
constexpr float kSlideUntil = 12.0f;
constexpr float kLogoUntil = 10.0f;
// The cut-scene picture slides in from -0.5 to here.
constexpr float kSlideEnd = 0.5f;

void SetVisible(C2DObject* picture, bool visible) {
  if (picture != nullptr && picture->record != nullptr) {
    picture->record->visible = visible ? 1 : 0;
  }
}

// Takes the pointer by reference so that it can null it. The effect leaves the registry before it
// is deleted, or the registry would be left with a dangling pointer.
void DisposeEffect(IEffect*& effect) {
  if (effect == nullptr) {
    return;
  }
  GameServices::Registry().RemoveRenderInstance(effect);
  PoolDelete(effect);
  effect = nullptr;
}

} // namespace

CWinState* CWinState::GetInstance() {
  if (g_slot == nullptr) {
    g_slot = new CWinState();
  }
  return g_slot;
}

CWinState* CWinState::Current() {
  return g_slot;
}

void CWinState::SetHudTransitions(IHudTransitions* hud) {
  g_hud = hud;
}

void CWinState::Enter() {
  const CGame* const game = CGame::GetInstance();
  fullWidth_ = 0.75f * static_cast<float>(game->Width());
  fullHeight_ = 0.75f * static_cast<float>(game->Height());
  // zoom_ is still 0 in a fresh instance, so the picture starts with no size and Celebrate grows
  // it.
  picture_ = PoolNew<C2DObject>(kPicture, 0.65f, -0.5f, fullWidth_ * zoom_, fullHeight_ * zoom_);
  cutScene_ = PoolNew<C2DObject>(kCutScenePicture, -0.5f, -0.5f, 1024.0f, 768.0f);
  if (cutScene_ != nullptr && cutScene_->record != nullptr) {
    cutScene_->record->layer = 2;
  }
  SetVisible(cutScene_, false);
  soundPosted_ = false;
  effectsMade_ = false;
  leaving_ = false;
  mainTime_ = kTime;
  cutSceneTime_ = kCutSceneTime;
  hero_ = PlayStateHero();
  StartHeroAction(hero_, CRur::kCelebrating);
  StartScreenMusic(kMusicCode, kMusicIndex);
}

void CWinState::Update(float frameTime) {
  mainTime_ -= frameTime;
  if (hero_ != nullptr) {
    // The play state stands still beneath: this is what moves the hero.
    hero_->Update(frameTime);
  }
  if (mainTime_ < kSoundBelow && !soundPosted_) {
    PlayMenuSound(kSoundIndex);
    soundPosted_ = true;
  }
  for (IEffect* const effect : {confetti_, smoke_}) {
    if (effect != nullptr) {
      effect->Update(frameTime);
    }
  }
  if (mainTime_ > 0.0f) {
    Celebrate(frameTime);
    return;
  }
  // Levels count from 0: the first one goes on to the cut-scene and leaves when that time has run
  // out, the others leave as soon as the main time is over.
  if (CSpawnManager::GetInstance().CurrentLevel() != 0 || cutSceneTime_ <= 0.0f) {
    // The pop runs Exit, which deletes this state: it is the last step.
    Leave();
    return;
  }
  CutScene(frameTime);
}

void CWinState::Celebrate(float frameTime) {
  if (mainTime_ <= kEffectsAt) {
    if (!effectsMade_) {
      MakeEffects();
    }
    return;
  }
  C2DRenderInstance* const record = picture_ != nullptr ? picture_->record : nullptr;
  // zoom_ grows by the seconds passed, so full size is reached after about one second. The step
  // that reaches 1 still turns the picture; the frame after it takes the other branch and sets the
  // picture upright, whatever angle spin_ has come to.
  if (zoom_ < 1.0f) {
    zoom_ += frameTime;
    spin_ += kSpinRate * frameTime;
    if (record != nullptr) {
      record->angle = spin_;
      record->height = fullHeight_ * zoom_;
      record->width = fullWidth_ * zoom_;
    }
  } else if (record != nullptr) {
    record->angle = 0.0f;
  }
}

void CWinState::MakeEffects() {
  // Set before the hero is tested, so that without a hero the effects are given up once instead of
  // being tried again each frame.
  effectsMade_ = true;
  if (hero_ == nullptr) {
    return;
  }
  CMatrix world = hero_->World();
  // Row 3 of the matrix holds the position. This raises the y of a local copy, so the hero stays
  // where it is.
  world.m[3][1] += kEffectsAbove;
  // The state owns them: they are drawn from the registry's render map, updated here.
  CEffectLibrary& effects = CEffectLibrary::GetInstance();
  confetti_ = effects.CreateEffect(world, kConfetti, CEffectLibrary::kCallerOwns);
  smoke_ = effects.CreateEffect(world, kGunSmoke, CEffectLibrary::kCallerOwns);
}

void CWinState::CutScene(float frameTime) {
  cutSceneTime_ -= frameTime;
  const float left = cutSceneTime_;
  // The countdown starts at 14.5: the slide has the span down to 12, the logo the one from 12 to
  // 10, and the layers the rest.
  if (left > kSlideUntil) {
    if (cutScene_ != nullptr && cutScene_->record != nullptr && cutScene_->record->x < kSlideEnd) {
      // The position follows the time left, not the frame count: 14.5 left gives -0.5, 14 gives 0,
      // and from 13.5 on it is held at 0.5.
      cutScene_->record->x = std::min(14.0f - left, kSlideEnd);
    }
    SetVisible(picture_, false);
    SetVisible(cutScene_, true);
  } else if (left > kLogoUntil) {
    // The logo reads finished before its start too, so the first frame of this span hides the
    // picture and starts it; while it runs, only the update below is made. Without a HUD the
    // picture is just hidden.
    if (g_hud == nullptr || g_hud->LogoTransitionFinished()) {
      SetVisible(cutScene_, false);
      if (g_hud != nullptr) {
        g_hud->ShowLogoTransition(true);
      }
    }
    if (g_hud != nullptr) {
      g_hud->UpdateLogoTransition(frameTime);
    }
  } else if (left < kLogoUntil && g_hud != nullptr) {
    // The layers also read finished before they start, so this ends the logo and starts them in
    // the same frame.
    if (g_hud->TransitionLayersFinished()) {
      g_hud->ShowLogoTransition(false);
      g_hud->ShowTransitionLayers(true);
    }
    g_hud->UpdateTransitionLayers(frameTime);
  }
}

void CWinState::Leave() {
  if (g_hud != nullptr) {
    g_hud->ShowTransitionLayers(false);
  }
  leaving_ = true;
  CGame::GetInstance()->PopState(this);
}

void CWinState::Exit() {
  PostScreenSound(kScreenLeaveEventId);
  CGame* const game = CGame::GetInstance();
  game->SetMusicCode(kWaveMusicCode);
  if (g_hud != nullptr) {
    g_hud->ShowLogoTransition(false);
  }
  DisposeMenuObject(picture_);
  DisposeMenuObject(cutScene_);
  picture_ = nullptr;
  cutScene_ = nullptr;
  DisposeEffect(confetti_);
  DisposeEffect(smoke_);
  // Saved before the delete, since the choice of the next screen comes after it.
  const bool leadOn = leaving_;
  if (g_slot == this) {
    g_slot = nullptr;
  }
  delete this;
  if (!leadOn) {
    return;
  }
  const CSpawnManager& spawn = CSpawnManager::GetInstance();
  // With three levels, winning level 1 gives 2 < 3 and opens the shop; winning level 2 gives 3 <
  // 3, which is false, and falls through to the name entry.
  if (spawn.CurrentLevel() + 1 < spawn.LevelCount()) {
    if (IGameFlow* const flow = game->Services().flow) {
      game->PushState(flow->StateOf(IGameFlow::Role::ItemShop));
    }
    return;
  }
  // The last level is won: name entry over the main menu, the credits after the table.
  CSubmitScoreState::EnterAfterWin(static_cast<std::int32_t>(CTestingState::GetInstance().Score()));
}
