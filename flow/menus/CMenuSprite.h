#pragma once

#include "engine/ui2d/IMenuObject.h"

#include <cstdint>

// How a screen picture starts: its texture file (a full path from the working folder),
// centre, size in pixels, brightness, layer and visibility.
struct MenuSpriteLook {
  const char* texture;
  float x;
  float y;
  float width;
  float height;
  float brightness;
  std::uint8_t layer;
  bool visible;
};

// A picture of the front end: one sprite record in the game's pool, filled from its
// look, its texture loaded and the record entered in the object registry's sprite map
// under "renderLock". Without pool room for the record, or for its entry in the map,
// the picture has none and is not entered. The owner takes the entry out and gives the
// record back (DisposeMenuObject).
class CMenuSprite : public IMenuObject {
protected:
  explicit CMenuSprite(const MenuSpriteLook& look);
};

// Takes the object's record out of the sprite map, destroys the pool-placed object and
// gives its record back to the pool. Null is ignored.
void DisposeMenuObject(IMenuObject* object);
