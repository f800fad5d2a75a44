#include "engine/objects/IGameObject.h"

#include "engine/base/GameServices.h"
#include "engine/objects/WorldChanges.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/ISoundEngineApi.h"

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

CVector3 IGameObject::GetPosition() const {
  if (const CRenderInstance* const instance = renderInstance_.get()) {
    const auto& m = instance->world.m;
    return {m[3][0], m[3][1], m[3][2]};
  }
  return position_;
}

void IGameObject::SetPosition(const CVector3& position) {
  position_ = position;
  if (CRenderInstance* const instance = renderInstance_.get()) {
    auto& m = instance->world.m;
    m[3][0] = position.x;
    m[3][1] = position.y;
    m[3][2] = position.z;
  }
}

void IGameObject::ReplaceRenderInstance(PoolPtr<CRenderInstance> fresh) {
  renderInstance_ = std::move(fresh);
  NoteWorldChange();
}

void IGameObject::CreateDebugSphere(float radius) {
  GameServices::Video().CreateDebugSphere(*this, radius);
}

void IGameObject::UpdateSoundPosition() {
  const CRenderInstance* const instance = renderInstance_.get();
  if (instance == nullptr) {
    return;
  }
  const auto& m = instance->world.m;
  soundPosition_.position = {m[3][0], 0.0f, m[3][2]};
  soundPosition_.orientation = {-m[2][0], 0.0f, m[2][2]};
  if (ISoundEngineApi* const engine = GameServices::Installed().soundEngine) {
    engine->SetPosition(soundId_, soundPosition_, ISoundEngineApi::kAllListeners);
  }
}
