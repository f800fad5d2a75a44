#include "game/actors/CRur.h"

#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CCamera.h"

CRur::CRur() {
  SetType(GameObjectType::Rur);
  fallbackWorld_.SetIdentity();
  if (PoolPtr<CAnimatedRenderInstance> instance = MakePooled<CAnimatedRenderInstance>()) {
    instance->CreateLock();
    instance->world.SetIdentity();
    ReplaceRenderInstance(std::move(instance));
  }
  CCamera& camera = CCamera::GetInstance();
  camera.SetTarget(&World());
  camera.SetHasTarget(true);
}

CRur::~CRur() {
  CCamera& camera = CCamera::GetInstance();
  if (camera.Target() == &World()) {
    camera.SetTarget(nullptr);
  }
}

void CRur::SetActionState(std::int32_t state) {
  if (actionState_ == kFree) {
    SetPosition(CVector3(0.0f, 0.0f, 0.0f)); // the velocity
  }
  if (actionState_ == kCelebrating || actionState_ == kDefeated) {
    celebrationStart_ = false;
  }
  actionState_ = state;
}

CMatrix& CRur::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}

const CMatrix& CRur::World() const {
  const CRenderInstance* const instance = const_cast<CRur*>(this)->GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}
