#pragma once

#include "game/level/CLevelObject.h"

// A plain mesh of the level: a wall, a floor, a prop. Its creator gives it a render
// instance and a mesh.
class CDecal : public CLevelObject {
public:
  CDecal();
  // Loads its mesh's texture again when it was given up since (a device reset).
  void Update(float frameTime) override;
};
