/*
 * Supplies effects with their instance's world matrix and retires finished ones, leaving the
 * render map before any destruction.
 */
#include "engine/effects/CEffectBase.h"

#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"

#include <algorithm>

CMatrix CEffectBase::OwnWorld() {
  if (const CRenderInstance* const instance = GetRenderInstance()) {
    return instance->world;
  }
  return CMatrix();
}

bool CEffectBase::EndEffect() {
  CObjectRegistry& registry = GameServices::Registry();
  const CLockGuard hold(CGameLocks::GetInstance()->RenderLock());
  registry.RemoveRenderInstance(this);
  const auto& owned = registry.Objects();
  if (std::find(owned.begin(), owned.end(), this) == owned.end()) {
    return false;
  }
  // This destroys the object itself, so a caller must touch no member after a true result.
  registry.DestroyObject(this);
  return true;
}
