#pragma once

#include "engine/math/CMatrix.h"
#include "game/level/CLevelObject.h"

// The slot machine the hero places: a distraction that stands 24 units ahead of where
// the hero stood, turned across its path.
//
// This body keeps its place; the ringing, the pull on the retirees and the fade come
// with the items.
class CSlotMachine final : public CLevelObject {
public:
  // The placement matrix, mirrored along its depth, moved 24 units out, turned by 90
  // degrees about its height axis, its base 8 units up.
  explicit CSlotMachine(const CMatrix& placement);

  CMatrix& World();

private:
  CMatrix fallbackWorld_;
};
