#include "game/actors/CEnergyDrink.h"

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
  timeLeft_ = 0.0f;
  active_ = false;
  return true;
}

void CEnergyDrink::SetActive(bool on) {
  active_ = on;
  timeLeft_ = on ? kDuration : timeLeft_;
}

void CEnergyDrink::Update(float frameTime) {
  if (!active_) {
    return;
  }
  timeLeft_ -= frameTime;
  if (timeLeft_ <= 0.0f) {
    active_ = false;
  }
}
