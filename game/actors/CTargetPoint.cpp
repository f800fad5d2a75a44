/*
 * Keeps a place and a visibility flag in a render instance, or in fallback members without one,
 * and Update copies both onto the effect made in the constructor. That effect is looked up in the
 * registry by pointer and id each time, so one that has gone is simply skipped.
 */
#include "game/actors/CTargetPoint.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/IEffect.h"
#include "game/actors/LiveObjects.h"

CTargetPoint::CTargetPoint() {
  fallbackWorld_.SetIdentity();
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->world.SetIdentity();
    instance->ambient = {1.0f, 0.0f, 0.0f, 1.0f};
    instance->visible = false;
    ReplaceRenderInstance(std::move(instance));
  }
  // The instance must be installed by now, or World() would hand over the fallback matrix.
  dot_ = CEffectLibrary::GetInstance().CreateEffect(World(), kDotTemplate, 0);
  if (dot_ != nullptr) {
    dotId_ = dot_->GetID();
  }
}

IEffect* CTargetPoint::Dot() const {
  return static_cast<IEffect*>(LiveObject(dot_, dotId_));
}

CMatrix& CTargetPoint::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}

bool CTargetPoint::Visible() const {
  const CRenderInstance* const instance = const_cast<CTargetPoint*>(this)->GetRenderInstance();
  return instance != nullptr ? instance->visible : fallbackVisible_;
}

void CTargetPoint::SetVisible(bool visible) {
  // Kept in step even with an instance, so Visible() would answer the same without it.
  fallbackVisible_ = visible;
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->visible = visible;
  }
}

void CTargetPoint::Update(float /*frameTime*/) {
  IEffect* const dot = Dot();
  if (dot == nullptr) {
    return;
  }
  if (CRenderInstance* const instance = dot->GetRenderInstance()) {
    instance->visible = Visible();
    instance->world = World();
  }
}
