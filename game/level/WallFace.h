#pragma once

#include "engine/math/CVector3.h"
#include "platform/gfx/GfxMath.h"

// One vertical side of a level mesh's bounding box, as the camera sweeps its line of
// sight against it.
struct WallFace {
  // Unit normal (a, b, c) and offset d: a*x + b*y + c*z + d = 0 on the face.
  plat::gfx::Plane plane;
  CVector3 boxMinimum;
  CVector3 boxMaximum;
};
