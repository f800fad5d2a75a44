#include "engine/objects/IGameObject.h"

#include "engine/base/GameServices.h"
#include "engine/render/CVideoManager.h"

IGameObject::~IGameObject() {
  CVideoManager& manager = GameServices::Video();
  // A mesh that is still waiting for its file keeps a pointer to the object that asked
  // for it, to colour its instance once it loads.
  manager.ForgetMeshOwner(*this);
  CRenderInstance* const instance = renderInstance_.get();
  if (instance == nullptr) {
    return;
  }
  manager.DropUse(instance->meshIndex);
  // Copies in this frame's render lists may still share the lock; it goes with the last.
  instance->lock.reset();
}

void IGameObject::ReplaceRenderInstance(PoolPtr<CRenderInstance> fresh) {
  renderInstance_ = std::move(fresh);
}

void IGameObject::CreateDebugSphere(float radius) {
  GameServices::Video().CreateDebugSphere(*this, radius);
}
