#pragma once

#include "engine/ui2d/IBitTextObject.h"

#include <cstdint>

// The font and look of a kind of menu text.
struct MenuTextLook {
  const char* fontFile;
  const char* pageFile;
  float size;
  float spacing;
  // Null keeps the record's white.
  const float* tint;
  std::uint8_t layer;
};

// A text of the front end: its record placed in the game's pool with the defaults, the
// look's size, spacing, font, tint and layer, the text (at most 99 characters), its
// position (fractions of the screen, y downwards) and pixel offsets, entered in the
// object registry's text map under "renderLock". Without pool room it has no record and
// draws nothing. Its destructor takes the entry out; the base gives back the font's use
// and the record.
class CMenuText : public IBitTextObject {
public:
  ~CMenuText() override;

  void Update(float) override {}
  void Render() override {}

protected:
  CMenuText(const MenuTextLook& look, const char* text, float x, float y, float xOffset, float yOffset);
};
