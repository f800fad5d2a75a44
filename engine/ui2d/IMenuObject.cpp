#include "engine/ui2d/IMenuObject.h"

#include "engine/render/CVideoManager.h"
#include "engine/ui2d/C2DRenderInstance.h"
#include "engine/ui2d/MenuObjectId.h"

IMenuObject::IMenuObject() : id(TakeMenuObjectId()) {}

IMenuObject::~IMenuObject() {
  if (record == nullptr) {
    return;
  }
  // Index 0 is left alone, as the game objects leave their mesh 0 alone.
  CVideoManager& manager = CVideoManager::GetInstance();
  if (record->texture > 0 && record->texture < manager.ResourceCount()) {
    manager.GetResource(record->texture)->useCount -= 1;
  }
}
