/*
 * Wraps the tree of nodes that finds collision boxes by their x/z position. Build must come first;
 * until then queries find nothing and changes are ignored. InsertBox and RemoveBox edit the tree
 * in place, and the next Build discards those edits.
 */
#include "game/level/LevelQuadTree.h"

void LevelQuadTree::Build(const CollisionBox& worldBounds, const PoolVector<CollisionBox>& boxes) {
  // The rectangle takes the x maximum before the x minimum, the reverse of z.
  const QuadTreeNode::Rectangle rectangle{worldBounds.minimum.z, worldBounds.maximum.z, worldBounds.maximum.x,
                                          worldBounds.minimum.x};
  QuadTreeNode::Ptr root = QuadTreeNode::Make(0, rectangle);
  if (root) {
    root->Split(boxes);
  }
  // Assigned last, so the old tree stays in the pool until the new one is complete.
  root_ = std::move(root);
}

bool LevelQuadTree::QueryBoxes(const CollisionBox& query, PoolVector<CollisionBox>& out) const {
  out.clear();
  if (!root_) {
    return false;
  }
  try {
    root_->Collect(query, out);
  } catch (const CPoolBadAlloc&) {
    // The boxes that fitted are kept: a wall met late is better than none.
  }
  return !out.empty();
}

void LevelQuadTree::ReserveQueryRoom(PoolVector<CollisionBox>& out) noexcept {
  try {
    out.reserve(kQueryRoom);
  } catch (const CPoolBadAlloc&) {
  }
}

void LevelQuadTree::InsertBox(QuadTreeNode* node, const CollisionBox& box) {
  if (node == nullptr) {
    node = root_.get();
  }
  if (node != nullptr) {
    node->Insert(box);
  }
}

void LevelQuadTree::RemoveBox(QuadTreeNode* node, const CollisionBox& box) {
  if (node == nullptr) {
    node = root_.get();
  }
  if (node != nullptr) {
    node->Remove(box);
  }
}
