#pragma once

#include "engine/math/CVector3.h"

// The body of a moving object in the collision tests: a vertical segment with a radius.
struct Capsule {
  CVector3 bottom;
  CVector3 top;
  float radius = 0.0f;
};
