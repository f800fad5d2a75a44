#pragma once

#include "platform/system/Random.h"

// A value drawn uniformly from [min, max] with the engine's generator; exactly `min`,
// and nothing drawn, when the range is empty.
inline float SndRandomInRange(float min, float max) {
  if (max == min) {
    return min;
  }
  return min + static_cast<float>(plat::Rand()) * (1.0f / 32767.0f) * (max - min);
}
