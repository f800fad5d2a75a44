#pragma once

#include "engine/math/CVector3.h"

// An axis-aligned box of the level's collision: a wall, a step, a trigger zone.
struct CollisionBox {
  CVector3 minimum;
  CVector3 maximum;

  // Equal when all six corner floats are; the quadtree keeps no two equal boxes in a
  // leaf and hands each back once.
  friend bool operator==(const CollisionBox& a, const CollisionBox& b) {
    return a.minimum.x == b.minimum.x && a.minimum.y == b.minimum.y && a.minimum.z == b.minimum.z &&
           a.maximum.x == b.maximum.x && a.maximum.y == b.maximum.y && a.maximum.z == b.maximum.z;
  }

  // Whether the two boxes' x/z rectangles meet; touching edges count.
  bool OverlapsXZ(const CollisionBox& other) const {
    return minimum.x <= other.maximum.x && maximum.x >= other.minimum.x && minimum.z <= other.maximum.z &&
           maximum.z >= other.minimum.z;
  }
};
