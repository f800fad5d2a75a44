/*
 * Manages a bitmap-font text's record: CreateRecord places one in the pool with defaults, the
 * setters write into it, and DropRecord, which the destructor also runs, releases it. While the
 * record is null, the setters and DropRecord do nothing.
 */
#include "engine/ui2d/IBitTextObject.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CVideoManager.h"
#include "engine/ui2d/MenuObjectId.h"

#include <cstring>

IBitTextObject::IBitTextObject() : id(TakeMenuObjectId()) {}

IBitTextObject::~IBitTextObject() {
  DropRecord();
}

void IBitTextObject::DropRecord() {
  if (record == nullptr) {
    return;
  }
  // A text whose font failed to load holds -1: there is no use to give back.
  if (CFontRecord* font = GameServices::Video().GetFont(record->font)) {
    font->useCount -= 1;
  }
  // The font number was read from the record above, so freeing comes after it; a record the text
  // did not place keeps its storage.
  if (ownsRecord_) {
    PoolDelete(record);
    ownsRecord_ = false;
  }
  record = nullptr;
}

bool IBitTextObject::CreateRecord() {
  record = PoolNew<CBitTextRecord>();
  if (record == nullptr) {
    return false;
  }
  ownsRecord_ = true;
  SetDefaults(*record);
  return true;
}

void IBitTextObject::SetDefaults(CBitTextRecord& r) {
  r.font = -1;
  r.x = 0.0f;
  r.y = 0.0f;
  r.angle = 0.0f;
  r.size = 40.0f;
  r.spacing = 0.0f;
  r.tint[0] = r.tint[1] = r.tint[2] = r.tint[3] = 1.0f;
  r.visible = 1;
}

void IBitTextObject::SetText(const char* text) {
  if (record == nullptr || text == nullptr) {
    return;
  }
  // Stopping one short of the array leaves room for the terminator: a 120-character text is cut to
  // 99.
  const std::size_t length = strnlen(text, CBitTextRecord::kMaxText - 1);
  std::memcpy(record->text, text, length);
  record->text[length] = '\0';
}

void IBitTextObject::SetColour(float red, float green, float blue, float alpha) {
  if (record == nullptr) {
    return;
  }
  record->tint[0] = red;
  record->tint[1] = green;
  record->tint[2] = blue;
  record->tint[3] = alpha;
}
