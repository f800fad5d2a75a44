#pragma once

#include "engine/base/CPoolAllocator.h"
#include "game/level/LevelMesh.h"
#include "game/level/LevelPlacement.h"

// What the level geometry file holds: the level's meshes and its placements, in file
// order.
struct LevelGeometry {
  PoolVector<LevelMesh> meshes;
  PoolVector<LevelPlacement> placements;
};
