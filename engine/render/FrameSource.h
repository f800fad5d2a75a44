#pragma once

#include "engine/render/RenderMaps.h"

#include <cstdint>

// What the frame copies at its start: the object registry's four maps and the game's
// display state. The game object fills it; the frame draws from its own copies, so
// nothing here is read once the copies are taken. A null map copies as empty.
struct FrameSource {
  const RenderInstanceMap* staticInstances = nullptr;
  const AnimatedInstanceMap* animatedInstances = nullptr;
  const SpriteRecordMap* sprites = nullptr;
  const TextRecordMap* texts = nullptr;
  bool fullScreen = false;
  // The game's client size, which the full-screen composites hand to their effects.
  std::int32_t width = 0;
  std::int32_t height = 0;
};
