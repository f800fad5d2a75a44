#pragma once

#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"

#include <cstdint>

// A point light that casts shadows now: one of the two nearest the hero, or one still
// fading out after it stopped being so. Its fade is the share of its shadow drawn.
struct ShadowLight {
  // The light's view for the front (+z) and the back (-z) paraboloid map; the same
  // matrix, since the map's direction is chosen when it is drawn.
  CMatrix frontView;
  CMatrix backView;
  CVector3 position;
  bool active = true;
  float fade = 0.0f;
  // Its light in the deferred renderer's light list.
  std::int32_t lightIndex = -1;
};
