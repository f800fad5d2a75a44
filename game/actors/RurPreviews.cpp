#include "game/actors/RurPreviews.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CVideoManager.h"
#include "game/actors/CRur.h"
#include "game/level/CLevelObject.h"

#include <new>

namespace {

struct Previews {
  CLevelObject slotMachine;
  CLevelObject sombrero;
  const CVideoManager* loadedFor = nullptr;
};

// The models outlive every state and are never destroyed: their destructors would give
// their meshes back to a video manager that may be gone by then.
Previews& Models() {
  alignas(Previews) static unsigned char storage[sizeof(Previews)];
  static Previews* const previews = ::new (storage) Previews();
  return *previews;
}

bool Load(CLevelObject& model, const char* mesh, CVideoManager& video) {
  PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>();
  if (!instance) {
    return false;
  }
  model.ReplaceRenderInstance(std::move(instance));
  video.LoadMesh(model, mesh, false);
  // The first load of the file hands the model a fresh instance.
  if (CRenderInstance* const placed = model.GetRenderInstance()) {
    placed->world.SetIdentity();
  }
  return true;
}

} // namespace

namespace RurPreviews {

bool Enter() {
  Previews& models = Models();
  CVideoManager& video = GameServices::Video();
  if (models.loadedFor != &video) {
    if (!Load(models.slotMachine, CRur::kSlotMachinePreviewMesh, video) ||
        !Load(models.sombrero, CRur::kSombreroPreviewMesh, video)) {
      return false;
    }
    models.loadedFor = &video;
  }
  CObjectRegistry& registry = GameServices::Registry();
  for (CLevelObject* model : {&models.slotMachine, &models.sombrero}) {
    if (CRenderInstance* const instance = model->GetRenderInstance()) {
      registry.AddRenderInstance(model, instance);
      instance->visible = false;
    }
  }
  return true;
}

IGameObject* SlotMachine() {
  IGameObject& model = Models().slotMachine;
  return model.GetRenderInstance() != nullptr ? &model : nullptr;
}

IGameObject* Sombrero() {
  IGameObject& model = Models().sombrero;
  return model.GetRenderInstance() != nullptr ? &model : nullptr;
}

} // namespace RurPreviews
