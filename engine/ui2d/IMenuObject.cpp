/*
 * Takes an ID at construction; destruction reads the record, which must therefore outlive the
 * object or be null.
 */
#include "engine/ui2d/IMenuObject.h"

#include "engine/base/GameServices.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CVideoManager.h"
#include "engine/ui2d/MenuObjectId.h"

IMenuObject::IMenuObject() : id(TakeMenuObjectId()) {}

IMenuObject::~IMenuObject() {
  if (record == nullptr) {
    return;
  }
  GameServices::Video().DropUse(record->texture);
}
