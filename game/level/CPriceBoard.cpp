#include "game/level/CPriceBoard.h"

#include "engine/base/GameServices.h"
#include "engine/render/CVideoManager.h"

CPriceBoard::CPriceBoard() {
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->CreateLock();
    ReplaceRenderInstance(std::move(instance));
  }
  CVideoManager& video = GameServices::Video();
  // The first board to load the sign is handed a fresh instance by the loader.
  const std::int32_t mesh = video.LoadMesh(*this, kMeshFile, false);
  for (std::size_t i = 0; i < textures_.size(); ++i) {
    textures_[i] = video.LoadTexture(kTextureFiles[i]);
  }
  video.SetMeshTexture(mesh, textures_[0]);
}
