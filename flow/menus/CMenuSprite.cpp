#include "flow/menus/CMenuSprite.h"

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
  GameServices::Registry().Sprites()[id] = record;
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
