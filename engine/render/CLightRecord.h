#pragma once

#include "engine/math/CVector3.h"

#include <cstdint>

// One light of the level, in the deferred renderer's light list: an ambient light drawn
// over the whole screen, or a point light drawn as a sphere volume.
struct CLightRecord {
  enum Type : std::int32_t { kAmbient = 0, kPoint = 1 };

  std::int32_t type = kAmbient;
  // The light's effect file (resource index).
  std::int32_t effect = -1;
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float intensity = 0.0f;
  bool enabled = true;
  // The light pass halves the intensity.
  bool halfIntensity = false;
  // Point lights only.
  CVector3 position;
  std::uint32_t attenuationExponent = 0;
  bool castsShadows = false;
  // The file's last word of a point light, which no pass uses.
  std::uint32_t lastWord = 0;
};
