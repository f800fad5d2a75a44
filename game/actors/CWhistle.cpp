#include "game/actors/CWhistle.h"

CWhistle::CWhistle() {
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->CreateLock();
    instance->world.SetIdentity();
    ReplaceRenderInstance(std::move(instance));
  }
}

bool CWhistle::Init() {
  owner_ = nullptr;
  active_ = false;
  return true;
}

void CWhistle::Update(float /*frameTime*/) {
  if (active_) {
    ++blasts_;
    active_ = false;
  }
}
