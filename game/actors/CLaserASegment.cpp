#include "game/actors/CLaserASegment.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CVideoManager.h"

CLaserASegment::CLaserASegment() {
  fallbackWorld_.SetIdentity();
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->CreateLock();
    ReplaceRenderInstance(std::move(instance));
  }
  GameServices::Video().LoadMesh(*this, kMesh, false);
  // The first load of the file hands the segment a fresh instance: it is read again.
  if (CRenderInstance* const own = GetRenderInstance()) {
    own->world.SetIdentity();
    own->world.Scale(1.0f, 1.0f, 1.0f);
    own->visible = false;
    own->culling = false;
    own->translucent = true;
    try {
      GameServices::Registry().AddRenderInstance(this, own);
    } catch (const CPoolBadAlloc&) {
      // Without room in the map the segment is not drawn.
    }
  }
}

CMatrix& CLaserASegment::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}
