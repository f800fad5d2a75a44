#include "game/level/AABBCollisionFile.h"

#include "engine/base/FileNotice.h"
#include "engine/render/MeshFileCommon.h"
#include "game/level/CLevelCollision.h"
#include "platform/system/ByteReader.h"
#include "platform/system/File.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kBoxBytes = 6 * 4;

// False when a coordinate is not a finite number, or lies at the end of the float range:
// tools without infinity write a bound "to infinity" as the greatest float, and the box of
// a mesh without vertices comes out from those extremes turned about. Either would be a
// wall over the whole level, holding every spawn point and the hero inside it.
bool ReadCorner(plat::ByteReader& r, CVector3& corner) {
  float xyz[3];
  meshfile::ReadFloats(r, xyz, 3);
  corner = CVector3(xyz[0], xyz[1], xyz[2]);
  return std::all_of(std::begin(xyz), std::end(xyz),
                     [](float v) { return std::fabs(v) < std::numeric_limits<float>::max(); });
}

// A box whose corners were given the other way about on an axis is the same box; left
// so, it overlaps no leaf of the quadtree and no wall test finds it, and everyone walks
// through that wall. True when an axis was turned.
bool PutCornersInOrder(CollisionBox& box) {
  bool turned = false;
  for (float CVector3::*axis : {&CVector3::x, &CVector3::y, &CVector3::z}) {
    if (box.maximum.*axis < box.minimum.*axis) {
      std::swap(box.minimum.*axis, box.maximum.*axis);
      turned = true;
    }
  }
  return turned;
}

} // namespace

bool ReadAABBCollision(std::span<const std::uint8_t> bytes, PoolVector<CollisionBox>& out,
                       std::size_t* turned, std::size_t* unbounded) {
  out.clear();
  for (std::size_t* counter : {turned, unbounded}) {
    if (counter != nullptr) {
      *counter = 0;
    }
  }
  plat::ByteReader r(bytes);
  std::int32_t count = 0;
  if (!r.I32(count)) {
    return false;
  }
  if (count <= 0) {
    return count == 0;
  }
  const std::size_t whole = r.Remaining() / kBoxBytes;
  const bool complete = static_cast<std::uint64_t>(count) <= whole;
  const std::size_t stored = complete ? static_cast<std::size_t>(count) : whole;
  out.reserve(stored);
  for (std::size_t i = 0; i < stored; ++i) {
    CollisionBox box;
    const bool finiteMinimum = ReadCorner(r, box.minimum);
    const bool finiteMaximum = ReadCorner(r, box.maximum);
    // A corner that is not a finite number bounds no wall. At NaN the box meets no leaf
    // of the quadtree; reaching to infinity across the level, it holds everyone inside
    // it, and the hero is pushed out through its nearest side by an infinite depth.
    if (!finiteMinimum || !finiteMaximum) {
      if (unbounded != nullptr) {
        ++*unbounded;
      }
      continue;
    }
    if (PutCornersInOrder(box) && turned != nullptr) {
      ++*turned;
    }
    out.push_back(box);
  }
  return complete;
}

void LoadAABBCollision(CLevelCollision& collision, std::string_view path) {
  PoolVector<CollisionBox>& boxes = collision.CollisionBoxes();
  boxes.clear();
  try {
    if (const auto bytes = plat::ReadWholeFile(path)) {
      std::size_t turned = 0;
      std::size_t unbounded = 0;
      std::string why;
      const auto say = [&why](const std::string& part) { why += (why.empty() ? "" : "; ") + part; };
      if (!ReadAABBCollision(*bytes, boxes, &turned, &unbounded)) {
        // The level plays with the boxes that are whole; the walls the cut took are
        // missing, and that must not pass without a word.
        say("damaged: its box count does not match its boxes; the " + std::to_string(boxes.size()) +
            " whole box(es) it holds are used");
      } else if (turned > 0) {
        say(std::to_string(turned) + " box(es) give their corners the other way about; each is used as the "
                                     "box between its two corners");
      }
      if (unbounded > 0) {
        say(std::to_string(unbounded) +
            " box(es) whose corners are not all finite numbers short of the greatest float left out");
      }
      if (!why.empty()) {
        NoteUnusableFile(path, why);
      }
    } else {
      // The level plays on, but nothing stops anyone at the boxes' walls.
      NoteUnusableFile(path, UnreadableFileReason(errno) + "; the level has no collision boxes");
    }
    collision.QuadTree().Build(collision.WorldBounds(), boxes);
  } catch (const std::bad_alloc&) {
    // Each box is copied into every leaf it meets: a huge file of wide boxes can ask
    // for more than the pool holds. The level then plays without its collision boxes.
    boxes.clear();
    collision.QuadTree().Build(collision.WorldBounds(), boxes);
  }
}
