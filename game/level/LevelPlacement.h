#pragma once

#include "engine/math/CMatrix.h"

#include <cstdint>

// One object placed in the level: its type picks the object's mesh and class.
struct LevelPlacement {
  std::int32_t type = 0;
  CMatrix world;
};
