#pragma once

#include "engine/base/CPoolAllocator.h"
#include "game/level/CollisionBox.h"

#include <cstdint>
#include <memory>

// One node of the level's quadtree over the x/z plane. Inner nodes have four children
// and no boxes; leaves, all at the same depth, hold the boxes that meet them.
struct QuadTreeNode {
  // Nodes at this depth are leaves: 4^3 = 64 of them over the level.
  static constexpr std::int32_t kLeafDepth = 3;

  // The node's part of the level, in this order.
  struct Rectangle {
    float zMinimum = 0.0f;
    float zMaximum = 0.0f;
    float xMaximum = 0.0f;
    float xMinimum = 0.0f;

    // Touching edges count as meeting.
    bool Overlaps(const CollisionBox& box) const {
      return xMinimum <= box.maximum.x && xMaximum >= box.minimum.x && zMinimum <= box.maximum.z &&
             zMaximum >= box.minimum.z;
    }
  };

  // Gives a node back to the pool. (The pool's own deleter cannot be named for a type
  // that is still being defined.)
  struct Deleter {
    void operator()(QuadTreeNode* node) const;
  };
  using Ptr = std::unique_ptr<QuadTreeNode, Deleter>;

  QuadTreeNode(std::int32_t depth_, const Rectangle& rectangle_) : depth(depth_), rectangle(rectangle_) {}

  // A node in the pool; null when the pool cannot hold it.
  static Ptr Make(std::int32_t depth, const Rectangle& rectangle);

  // Makes this node a leaf holding the boxes of `boxes` that meet it, or gives it four
  // children that split it at its midpoints and are split in turn. A child the pool
  // cannot hold stays null and is passed over by every walk.
  void Split(const PoolVector<CollisionBox>& boxes);
  // Appends to `out` each box of the leaves under this node that meets `query`, unless
  // a box equal to it is already there.
  void Collect(const CollisionBox& query, PoolVector<CollisionBox>& out) const;
  // Adds `box` to every leaf under this node that it meets and that does not hold it yet.
  void Insert(const CollisionBox& box);
  // Takes the first box equal to `box` out of every leaf under this node that it meets.
  void Remove(const CollisionBox& box);

  // In this order: (upper z, lower x), (upper z, upper x), (lower z, lower x),
  // (lower z, upper x). All null in a leaf.
  Ptr children[4];
  bool leaf = false;
  PoolVector<CollisionBox> boxes;
  std::int32_t depth = 0;
  Rectangle rectangle;
};
