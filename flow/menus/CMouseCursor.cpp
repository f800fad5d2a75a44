/*
 * Turns the mouse's pixel position into the centre of a sprite, as fractions of the back buffer.
 * Update moves the record and Render enters it in the sprite map again under the render lock.
 * Without a mouse the position counts as 0, 0.
 */
#include "flow/menus/CMouseCursor.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/input/CDIMouse.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CVideoManager.h"
#include "flow/menus/MenuServices.h"

CMouseCursor::CMouseCursor()
    : CMenuSprite({"../resources/textures/MouseCursor.png", 0.0f, 0.0f, 64.0f, 64.0f, 1.0f, 2, false}) {
  if (CDIMouse* const mouse = MenuMouse()) {
    mouse->SetCursor(kStartX, kStartY);
  }
}

CMouseCursor::~CMouseCursor() {
  // Leaves the map before the record is freed, so that the map does not keep a pointer to freed
  // memory.
  GameServices::Registry().RemoveSprite(id);
  if (record != nullptr) {
    // The base would give back the texture's use only; the record is the cursor's own.
    GameServices::Video().DropUse(record->texture);
    PoolDelete(record);
    // Cleared so that the base does not find a record that was already given back.
    record = nullptr;
  }
}

float CMouseCursor::PictureX(float screenWidth) const {
  if (record == nullptr) {
    return 0.0f;
  }
  const CDIMouse* const mouse = MenuMouse();
  const float mx = mouse != nullptr ? static_cast<float>(mouse->CursorX()) : 0.0f;
  // Half the width leads from the left edge to the centre: at 512, a 64-pixel picture on a
  // 1024-pixel screen gives 544 / 1024 = 0.53125.
  return (mx + 0.5f * record->width) / screenWidth;
}

void CMouseCursor::Update(float) {
  if (record == nullptr) {
    return;
  }
  const CDIMouse* const mouse = MenuMouse();
  const float my = mouse != nullptr ? static_cast<float>(mouse->CursorY()) : 0.0f;
  const BackBufferSize screen = CurrentBackBuffer();
  record->x = PictureX(static_cast<float>(screen.width));
  // With the cursor at 0, a 64-pixel picture on a 768-pixel screen gets -32 / 768, about -0.042,
  // and so stands on the bottom edge.
  record->y = (my - 0.5f * record->height) / static_cast<float>(screen.height);
}

void CMouseCursor::Render() {
  if (record == nullptr) {
    return;
  }
  CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
  GameServices::Registry().Sprites()[id] = record;
}

void CMouseCursor::SetVisible(bool visible) {
  if (record != nullptr) {
    record->visible = visible;
  }
}

float CMouseCursor::Width() const {
  return record != nullptr ? record->width : 0.0f;
}

float CMouseCursor::Height() const {
  return record != nullptr ? record->height : 0.0f;
}

void CMouseCursor::SetSize(float width, float height) {
  if (record != nullptr) {
    record->width = width;
    record->height = height;
  }
}
