/*
 * Sets up a hidden, half-transparent render instance and enters it in the registry's render map
 * under this object. World() hands out that instance's matrix, or a member matrix when there is
 * none, so callers need no null check.
 */
#include "game/actors/CTarget.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"

CTarget::CTarget() {
  fallbackWorld_.SetIdentity();
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->world.SetIdentity();
    instance->translucent = true;
    instance->ambient.a = 0.5f;
    instance->visible = false;
    // Taken before the move, which leaves `instance` empty.
    CRenderInstance* const placed = instance.get();
    ReplaceRenderInstance(std::move(instance));
    try {
      GameServices::Registry().AddRenderInstance(this, placed);
    } catch (const CPoolBadAlloc&) {
      // Without room in the map the dot is not drawn.
    }
  }
}

CMatrix& CTarget::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}
