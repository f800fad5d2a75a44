#pragma once

#include "game/level/CollisionBox.h"
#include "game/level/QuadTreeNode.h"

#include <functional>
#include <ostream>

// gtest prints a box through this rather than as a dump of its bytes.
inline void PrintTo(const CollisionBox& box, std::ostream* os) {
  *os << "(" << box.minimum.x << ", " << box.minimum.y << ", " << box.minimum.z << ")-(" << box.maximum.x
      << ", " << box.maximum.y << ", " << box.maximum.z << ")";
}

namespace quill::test {

// A box 10 high on the floor, from (x0, z0) to (x1, z1) in the plane.
inline CollisionBox FloorBox(float x0, float z0, float x1, float z1) {
  return CollisionBox{CVector3(x0, 0.0f, z0), CVector3(x1, 10.0f, z1)};
}

// Calls `visit` for every leaf under `node`, in the tree's child order.
inline void ForEachLeaf(const QuadTreeNode* node, const std::function<void(const QuadTreeNode&)>& visit) {
  if (node == nullptr) {
    return;
  }
  if (node->leaf) {
    visit(*node);
    return;
  }
  for (const auto& child : node->children) {
    ForEachLeaf(child.get(), visit);
  }
}

} // namespace quill::test
