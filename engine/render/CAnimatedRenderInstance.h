#pragma once

#include "engine/math/CMatrix.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/SkinnedMeshFile.h"

#include <array>

// The render instance of a skinned object: a render instance and the bone palette the
// skinned passes draw with, one matrix per joint that the object's animation fills.
class CAnimatedRenderInstance final : public CRenderInstance {
public:
  // A render instance as any other, its palette's matrices all zero with [3][3] = 1; it
  // casts shadows unless its owner says otherwise.
  CAnimatedRenderInstance();

  std::array<CMatrix, kMaxSkinJoints> palette;
};
