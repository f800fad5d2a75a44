/*
 * On each update, asks the video manager for the texture of the decal's mesh, found through its
 * render instance.
 */
#include "game/level/CDecal.h"

#include "engine/base/GameServices.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/CVideoManager.h"

CDecal::CDecal() {
  SetType(GameObjectType::Decal);
}

void CDecal::Update(float /*frameTime*/) {
  CRenderInstance* const instance = GetRenderInstance();
  if (instance == nullptr) {
    return;
  }
  CVideoManager& video = GameServices::Video();
  IVideoResource* const resource = video.GetResource(instance->meshIndex);
  // The cast below is unchecked, so the kind must be tested first.
  if (resource != nullptr && resource->Kind() == VideoResourceKind::Mesh) {
    video.AcquireResource(static_cast<CGPUMesh*>(resource)->textureIndex);
  }
}
