#include "game/level/QuadTreeNode.h"

#include "engine/base/CPoolDeleter.h"

#include <algorithm>

namespace {

bool Holds(const PoolVector<CollisionBox>& boxes, const CollisionBox& box) {
  return std::find(boxes.begin(), boxes.end(), box) != boxes.end();
}

} // namespace

void QuadTreeNode::Deleter::operator()(QuadTreeNode* node) const {
  PoolDelete(node);
}

QuadTreeNode::Ptr QuadTreeNode::Make(std::int32_t depth, const Rectangle& rectangle) {
  return Ptr(PoolNew<QuadTreeNode>(depth, rectangle));
}

void QuadTreeNode::Split(const PoolVector<CollisionBox>& all) {
  if (depth >= kLeafDepth) {
    leaf = true;
    for (const CollisionBox& box : all) {
      if (rectangle.Overlaps(box) && !Holds(boxes, box)) {
        boxes.push_back(box);
      }
    }
    return;
  }
  const Rectangle& r = rectangle;
  const float mz = r.zMinimum + (r.zMaximum - r.zMinimum) / 2.0f;
  const float mx = r.xMinimum + (r.xMaximum - r.xMinimum) / 2.0f;
  const Rectangle quarters[4] = {
      {mz, r.zMaximum, mx, r.xMinimum},
      {mz, r.zMaximum, r.xMaximum, mx},
      {r.zMinimum, mz, mx, r.xMinimum},
      {r.zMinimum, mz, r.xMaximum, mx},
  };
  for (int i = 0; i < 4; ++i) {
    children[i] = Make(depth + 1, quarters[i]);
    if (children[i]) {
      children[i]->Split(all);
    }
  }
}

namespace {

// Collect under a node already known to meet the query: each child is tested before the
// call into it, since most of a query's children lie away from it and the call cost
// more than the test.
void CollectMet(const QuadTreeNode& node, const CollisionBox& query, PoolVector<CollisionBox>& out) {
  if (node.leaf) {
    for (const CollisionBox& box : node.boxes) {
      // A box across several leaves is met once per leaf; the caller gets it once.
      if (box.OverlapsXZ(query) && !Holds(out, box)) {
        out.push_back(box);
      }
    }
    return;
  }
  for (const QuadTreeNode::Ptr& child : node.children) {
    if (child && child->rectangle.Overlaps(query)) {
      CollectMet(*child, query, out);
    }
  }
}

} // namespace

void QuadTreeNode::Collect(const CollisionBox& query, PoolVector<CollisionBox>& out) const {
  if (rectangle.Overlaps(query)) {
    CollectMet(*this, query, out);
  }
}

void QuadTreeNode::Insert(const CollisionBox& box) {
  if (!rectangle.Overlaps(box)) {
    return;
  }
  if (leaf) {
    // Inserting a box a leaf already holds changes nothing, so one later removal
    // always opens the passage again.
    if (!Holds(boxes, box)) {
      boxes.push_back(box);
    }
    return;
  }
  for (const Ptr& child : children) {
    if (child) {
      child->Insert(box);
    }
  }
}

void QuadTreeNode::Remove(const CollisionBox& box) {
  if (!rectangle.Overlaps(box)) {
    return;
  }
  if (leaf) {
    const auto found = std::find(boxes.begin(), boxes.end(), box);
    if (found != boxes.end()) {
      boxes.erase(found);
    }
    return;
  }
  for (const Ptr& child : children) {
    if (child) {
      child->Remove(box);
    }
  }
}
