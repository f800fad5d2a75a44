#include "game/actors/CEnergyDrink.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CVideoManager.h"
#include "game/actors/CRur.h"
#include "game/actors/IWaveState.h"
#include "game/actors/WaveStates.h"

CEnergyDrink& CEnergyDrink::GetInstance() {
  static CEnergyDrink drink;
  return drink;
}

bool CEnergyDrink::Init() {
  if (GetRenderInstance() == nullptr) {
    if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
      instance->CreateLock();
      instance->world.SetIdentity();
      ReplaceRenderInstance(std::move(instance));
    }
  }
  GameServices::Video().LoadMesh(*this, kMesh, false);
  // The first load of the file hands the drink a fresh instance: it is read again.
  if (CRenderInstance* const own = GetRenderInstance()) {
    GameServices::Registry().AddRenderInstance(this, own);
  }
  timeLeft_ = 0.0f;
  active_ = false;
  return true;
}

void CEnergyDrink::SetActive(bool on) {
  if (!on) {
    active_ = false;
    return;
  }
  IWaveState* const wave = CurrentWaveState();
  const CRur* const hero = wave != nullptr ? wave->Hero() : nullptr;
  if (hero == nullptr) {
    active_ = false;
    return;
  }
  // The hero takes the drink out of its count when it starts drinking; the one being
  // drunk still counts, or the last drink would be used up for nothing.
  std::int32_t before = hero->ItemCount(CRur::kDrinkItem);
  if (hero->CurrentClip() == CRur::kDrinkClip) {
    ++before;
  }
  if (before >= 1) {
    active_ = true;
    timeLeft_ = kDuration;
  } else {
    active_ = false;
  }
}

void CEnergyDrink::RemoveFromRenderList() {
  GameServices::Registry().RemoveRenderInstance(this);
}

void CEnergyDrink::Update(float frameTime) {
  if (active_) {
    timeLeft_ -= frameTime;
    if (timeLeft_ <= 0.0f) {
      active_ = false;
      CEventSystem::GetInstance()->PostEvent(kWornOffEvent, 0);
    }
  }
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->world.RotateX(-1.4f);
    instance->world.RotateY(0.2f);
    instance->world.TranslateByVector(CVector3(1.8f, 0.8f, 0.4f));
  }
}
