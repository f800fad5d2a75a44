#include "flow/menus/CMenuText.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CVideoManager.h"

CMenuText::CMenuText(const MenuTextLook& look, const char* text, float x, float y, float xOffset,
                     float yOffset) {
  if (!CreateRecord()) {
    return;
  }
  record->size = look.size;
  record->spacing = look.spacing;
  record->font = GameServices::Video().LoadFont(look.fontFile, look.pageFile);
  SetText(text);
  record->x = x;
  record->y = y;
  record->xOffset = xOffset;
  record->yOffset = yOffset;
  if (look.tint != nullptr) {
    SetColour(look.tint[0], look.tint[1], look.tint[2], look.tint[3]);
  }
  record->layer = look.layer;

  CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
  try {
    GameServices::Registry().Texts()[id] = record;
  } catch (const CPoolBadAlloc&) {
    // The map's entry is the last thing a text takes from the pool: without room for it
    // the text is not drawn, and it gives back the rest rather than leaving its screen
    // by an exception that nothing above catches.
    DropRecord();
  }
}

CMenuText::~CMenuText() {
  if (record != nullptr) {
    GameServices::Registry().RemoveText(id);
  }
}
