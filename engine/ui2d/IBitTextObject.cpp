#include "engine/ui2d/IBitTextObject.h"

#include "engine/base/GameServices.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CVideoManager.h"
#include "engine/ui2d/MenuObjectId.h"

IBitTextObject::IBitTextObject() : id(TakeMenuObjectId()) {}

IBitTextObject::~IBitTextObject() {
  // A text whose font failed to load holds -1: there is no use to give back.
  if (record == nullptr) {
    return;
  }
  if (CFontRecord* font = GameServices::Video().GetFont(record->font)) {
    font->useCount -= 1;
  }
}
