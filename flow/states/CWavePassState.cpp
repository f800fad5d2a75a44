/*
 * A single heap instance, held in a file-local slot, counts a timer down and moves the hero itself
 * while the picture, music and jingle play. Enter resets the timer and flags, Update counts down
 * and pops, and Exit gives up the picture, empties the slot and deletes the object. The flag set
 * just before the pop tells Exit whether to push the item shop.
 */
#include "flow/states/CWavePassState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/core/CGame.h"
#include "engine/core/IGameFlow.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMenuSprite.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/BetweenWaves.h"
#include "game/actors/CRur.h"

namespace {

CWavePassState* g_slot = nullptr;

} // namespace

CWavePassState* CWavePassState::GetInstance() {
  if (g_slot == nullptr) {
    g_slot = new CWavePassState();
  }
  return g_slot;
}

CWavePassState* CWavePassState::Current() {
  return g_slot;
}

void CWavePassState::Enter() {
  const CGame* const game = CGame::GetInstance();
  picture_ = PoolNew<C2DObject>(kPicture, 0.65f, -0.5f, 0.75f * static_cast<float>(game->Width()),
                                0.75f * static_cast<float>(game->Height()));
  timer_ = kTime;
  jinglePosted_ = false;
  leaving_ = false;
  hero_ = PlayStateHero();
  StartHeroAction(hero_, CRur::kCelebrating);
  StartScreenMusic(kMusicCode, kMusicIndex);
}

void CWavePassState::Update(float frameTime) {
  timer_ -= frameTime;
  // The timer runs down from 5, so 3.4 left means 1.6 s have passed; the flag keeps later frames
  // from posting the jingle again.
  if (timer_ < kJingleBelow && !jinglePosted_) {
    PlayMenuSound(kJingleIndex);
    jinglePosted_ = true;
  }
  if (timer_ <= 0.0f) {
    leaving_ = true;
    // The pop runs Exit, which deletes this state: nothing of it is touched after.
    CGame::GetInstance()->PopState(this);
    return;
  }
  if (hero_ != nullptr) {
    // The play state stands still beneath: this is what moves the hero.
    hero_->Update(frameTime);
  }
}

void CWavePassState::Exit() {
  PostScreenSound(kScreenLeaveEventId);
  CGame* const game = CGame::GetInstance();
  game->SetMusicCode(kWaveMusicCode);
  DisposeMenuObject(picture_);
  picture_ = nullptr;
  // Copied to a local because the member is gone after the delete, and the push comes after it.
  const bool leadOn = leaving_;
  if (g_slot == this) {
    g_slot = nullptr;
  }
  delete this;
  if (!leadOn) {
    return;
  }
  if (IGameFlow* const flow = game->Services().flow) {
    game->PushState(flow->StateOf(IGameFlow::Role::ItemShop));
  }
}
