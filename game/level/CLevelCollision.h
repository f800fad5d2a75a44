#pragma once

#include "engine/base/CPoolAllocator.h"
#include "game/level/CollisionBox.h"
#include "game/level/LevelMesh.h"
#include "game/level/LevelQuadTree.h"
#include "game/level/WallFace.h"

// The collision world of the current level: the bounding boxes of the level's meshes
// with their four vertical faces (the camera's walls), and the level's collision boxes
// in a quadtree (what moving objects bump into). The level loader refills it on every
// load.
class CLevelCollision {
public:
  // The game's one collision world, made on first use. Tests build their own.
  static CLevelCollision* GetInstance();

  // Rebuilds the mesh boxes and wall faces from the collision meshes, in mesh order.
  void Setup();
  // No meshes, no boxes and a quadtree without walls: the collision of an empty level.
  void Clear();

  // Copies of the current level's meshes, filled by the level loader before Setup.
  PoolVector<LevelMesh>& CollisionMeshes() { return collisionMeshes_; }
  // One per collision mesh: the extent of its vertices (inverted for a mesh without any).
  const PoolVector<CollisionBox>& MeshBoxes() const { return meshBoxes_; }
  // The boxes of the level's collision file.
  PoolVector<CollisionBox>& CollisionBoxes() { return collisionBoxes_; }
  LevelQuadTree& QuadTree() { return quadTree_; }
  const LevelQuadTree& QuadTree() const { return quadTree_; }
  // Four per mesh box, in box order: the sides at minimum z, maximum x, maximum z and
  // minimum x, each facing out of the box.
  const PoolVector<WallFace>& WallFaces() const { return wallFaces_; }

  // The extent of all mesh boxes together; inverted (minimum above maximum) when there
  // are none.
  CollisionBox WorldBounds() const;

private:
  PoolVector<LevelMesh> collisionMeshes_;
  PoolVector<CollisionBox> meshBoxes_;
  PoolVector<CollisionBox> collisionBoxes_;
  LevelQuadTree quadTree_;
  PoolVector<WallFace> wallFaces_;
};
