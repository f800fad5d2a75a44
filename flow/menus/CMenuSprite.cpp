#include "flow/menus/CMenuSprite.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CVideoManager.h"

CMenuSprite::CMenuSprite(const MenuSpriteLook& look) {
  record = PoolNew<C2DRenderInstance>();
  if (record == nullptr) {
    return;
  }
  record->x = look.x;
  record->y = look.y;
  record->width = look.width;
  record->height = look.height;
  record->brightness = look.brightness;
  record->layer = look.layer;
  record->visible = look.visible;
  record->texture = GameServices::Video().LoadTexture(look.texture);

  CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
  try {
    GameServices::Registry().Sprites()[id] = record;
  } catch (const CPoolBadAlloc&) {
    // Without room for the map's entry the picture is not drawn: it keeps no record,
    // and its screen goes on rather than leaving by an exception nothing catches.
    GameServices::Video().DropUse(record->texture);
    PoolDelete(record);
    record = nullptr;
  }
}

void DisposeMenuObject(IMenuObject* object) {
  if (object == nullptr) {
    return;
  }
  C2DRenderInstance* const record = object->record;
  GameServices::Registry().RemoveSprite(object->id);
  PoolDelete(object);
  PoolDelete(record);
}
