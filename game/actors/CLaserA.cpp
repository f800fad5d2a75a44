#include "game/actors/CLaserA.h"

#include "game/actors/CRur.h"
#include "game/actors/RetireeRemovalNotice.h"

CLaserA::CLaserA(CRur* owner) : owner_(owner) {
  SetType(GameObjectType::LaserA);
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->CreateLock();
    instance->world.SetIdentity();
    ReplaceRenderInstance(std::move(instance));
  }
  SubscribeRetireeRemoval(this);
}

CLaserA::~CLaserA() {
  UnsubscribeRetireeRemoval(this);
}

void CLaserA::Toggle() {
  SetActive(!active_);
}

void CLaserA::SetActive(bool on) {
  active_ = on;
  beamRetiree_ = owner_ != nullptr ? owner_->HeldRetiree() : nullptr;
}

void CLaserA::OnRetireeRemoved(const CRetiree& retiree) {
  if (beamRetiree_ == &retiree) {
    beamRetiree_ = nullptr;
    active_ = false;
  }
}
