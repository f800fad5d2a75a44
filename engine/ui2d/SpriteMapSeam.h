#pragma once

#include <cstdint>

class C2DRenderInstance;

// Where a new sprite enters the object registry's sprite map (map[id] = record). The
// registry installs its own setter; until then sprites are not registered anywhere.
// Called with "renderLock" held.
using SpriteMapSetter = void (*)(std::uint32_t id, C2DRenderInstance* record);
void SetSpriteMapSetter(SpriteMapSetter setter);
void SetSpriteMapEntry(std::uint32_t id, C2DRenderInstance* record);
