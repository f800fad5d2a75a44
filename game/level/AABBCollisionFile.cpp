#include "game/level/AABBCollisionFile.h"

#include "engine/base/FileNotice.h"
#include "engine/render/MeshFileCommon.h"
#include "game/level/CLevelCollision.h"
#include "platform/system/ByteReader.h"
#include "platform/system/File.h"

#include <cerrno>
#include <new>
#include <string>

namespace {

constexpr std::size_t kBoxBytes = 6 * 4;

void ReadCorner(plat::ByteReader& r, CVector3& corner) {
  float xyz[3];
  meshfile::ReadFloats(r, xyz, 3);
  corner = CVector3(xyz[0], xyz[1], xyz[2]);
}

} // namespace

bool ReadAABBCollision(std::span<const std::uint8_t> bytes, PoolVector<CollisionBox>& out) {
  out.clear();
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
  out.resize(complete ? static_cast<std::size_t>(count) : whole);
  for (CollisionBox& box : out) {
    ReadCorner(r, box.minimum);
    ReadCorner(r, box.maximum);
  }
  return complete;
}

void LoadAABBCollision(CLevelCollision& collision, std::string_view path) {
  PoolVector<CollisionBox>& boxes = collision.CollisionBoxes();
  boxes.clear();
  try {
    if (const auto bytes = plat::ReadWholeFile(path)) {
      if (!ReadAABBCollision(*bytes, boxes)) {
        // The level plays with the boxes that are whole; the walls the cut took are
        // missing, and that must not pass without a word.
        NoteUnusableFile(path, "damaged: its box count does not match its boxes; the " +
                                   std::to_string(boxes.size()) + " whole box(es) it holds are used");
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
