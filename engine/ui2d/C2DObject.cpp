#include "engine/ui2d/C2DObject.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CVideoManager.h"

#include <string>

namespace {

constexpr const char* kTextureFolder = "../resources/textures/";

} // namespace

C2DObject::C2DObject(std::string_view textureFile, float x, float y, float width, float height) {
  record = PoolNew<C2DRenderInstance>();
  if (record == nullptr) {
    // Without a record there is nothing to draw or register.
    return;
  }
  CVideoManager& manager = GameServices::Video();
  std::string path(kTextureFolder);
  path += textureFile;
  // A name too long for the table is refused there: the sprite draws untextured.
  record->texture = manager.LoadTexture(path);
  record->x = x;
  record->y = y;
  record->width = width;
  record->height = height;

  CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
  try {
    GameServices::Registry().Sprites()[id] = record;
  } catch (const CPoolBadAlloc&) {
    // Without pool room for the map's entry the sprite is not drawn: it keeps no record.
    manager.DropUse(record->texture);
    PoolDelete(record);
    record = nullptr;
  }
}

C2DObject::~C2DObject() = default;
