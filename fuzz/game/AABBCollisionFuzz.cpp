#include "engine/base/CMemoryPool.h"
#include "game/level/AABBCollisionFile.h"
#include "game/level/LevelQuadTree.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>

namespace {

// The extent of the boxes in x and z, as the mesh boxes of a level would give it.
CollisionBox Extent(const PoolVector<CollisionBox>& boxes) {
  CollisionBox bounds = boxes.front();
  for (const CollisionBox& box : boxes) {
    bounds.minimum.x = box.minimum.x < bounds.minimum.x ? box.minimum.x : bounds.minimum.x;
    bounds.minimum.z = box.minimum.z < bounds.minimum.z ? box.minimum.z : bounds.minimum.z;
    bounds.maximum.x = box.maximum.x > bounds.maximum.x ? box.maximum.x : bounds.maximum.x;
    bounds.maximum.z = box.maximum.z > bounds.maximum.z ? box.maximum.z : bounds.maximum.z;
  }
  return bounds;
}

} // namespace

// Reads the boxes (each one kept finite and short of the greatest float, its corners in order), then puts
// them through the quadtree as the game does: built over the boxes' own extent, each box asked for (every box
// found meets the query and comes once), taken out and put back as the tutorial opens and closes passages.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool pool = CMemoryPool::GetInstance()->Init();
  (void)pool;
  PoolVector<CollisionBox> boxes;
  const bool complete = ReadAABBCollision(std::span<const std::uint8_t>(data, size), boxes);
  if (boxes.size() * 24 > size || (complete && size < 4)) {
    __builtin_trap();
  }
  // Every box kept is a finite box short of the greatest float, with its corners in order.
  for (const CollisionBox& box : boxes) {
    const float corners[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                              box.maximum.x, box.maximum.y, box.maximum.z};
    if (!std::all_of(std::begin(corners), std::end(corners),
                     [](float v) { return std::fabs(v) < std::numeric_limits<float>::max(); }) ||
        box.minimum.x > box.maximum.x || box.minimum.y > box.maximum.y || box.minimum.z > box.maximum.z) {
      __builtin_trap();
    }
  }
  if (boxes.empty()) {
    return 0;
  }
  LevelQuadTree tree;
  tree.Build(Extent(boxes), boxes);
  PoolVector<CollisionBox> found;
  for (const CollisionBox& query : boxes) {
    tree.QueryBoxes(query, found);
    for (auto it = found.begin(); it != found.end(); ++it) {
      if (!it->OverlapsXZ(query) || std::find(found.begin(), it, *it) != it) {
        __builtin_trap();
      }
    }
    tree.RemoveBox(nullptr, query);
    tree.InsertBox(nullptr, query);
  }
  return 0;
}
