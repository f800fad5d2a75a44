#pragma once

#include "engine/base/CPoolAllocator.h"
#include "game/level/CollisionBox.h"
#include "game/level/QuadTreeNode.h"

// The quadtree over the level's collision boxes: 64 equal leaves over the level's
// extent in x and z, so that a query looks only at the boxes near it.
class LevelQuadTree {
public:
  // Replaces the tree (the previous one's nodes are given back) by one over the x/z
  // rectangle of `worldBounds`, holding each of `boxes` in every leaf it meets. A box
  // outside the bounds lands in no leaf; inverted bounds give a tree that finds nothing.
  void Build(const CollisionBox& worldBounds, const PoolVector<CollisionBox>& boxes);

  // Empties `out`, then collects every box whose x/z rectangle meets the query's, each
  // once. Whether any was found; false at once before the first build. With the game's
  // pool out of room, `out` holds the boxes that fitted: a query runs inside the objects'
  // updates, where a raise would go out through the game's loop.
  bool QueryBoxes(const CollisionBox& query, PoolVector<CollisionBox>& out) const;

  // The room a list kept for queries from step to step takes when it is made, enough for
  // the boxes one step meets; without room in the pool, it is asked for again by the
  // first query that needs it.
  static constexpr std::size_t kQueryRoom = 16;
  static void ReserveQueryRoom(PoolVector<CollisionBox>& out) noexcept;

  // Adds `box` to every leaf under `node` (null: the root) that it meets, once per leaf;
  // nothing before the first build.
  void InsertBox(QuadTreeNode* node, const CollisionBox& box);
  // Takes the first box equal to `box` out of every leaf under `node` (null: the root)
  // that it meets; nothing before the first build.
  void RemoveBox(QuadTreeNode* node, const CollisionBox& box);

  // Null before the first build.
  QuadTreeNode* Root() const { return root_.get(); }

private:
  QuadTreeNode::Ptr root_;
};
