/*
 * Writes level geometry as counted lists of meshes and placements, and builds simple meshes to
 * fill them. RoomOfFourWalls makes its walls with BoxStaticMeb, and the result can go straight to
 * WriteLevelGeometry.
 */
#include "tools/formats/LevelGeometryWriter.h"

#include "platform/system/ByteWriter.h"
#include "tools/formats/MebStrings.h"

namespace tools {

std::vector<std::uint8_t> WriteLevelGeometry(const LevelGeometryFile& level) {
  plat::ByteWriter w;
  w.I32(level.version);
  w.U32(static_cast<std::uint32_t>(level.meshes.size()));
  for (const StaticMeb& mesh : level.meshes) {
    WriteStaticMebBody(w, mesh);
  }
  w.U32(static_cast<std::uint32_t>(level.placements.size()));
  for (const LevelGeometryFile::Placement& placement : level.placements) {
    w.I32(placement.type);
    // With the type word before it, the 64-byte matrix makes up the 68 bytes of a placement.
    WriteMebMatrix(w, placement.world);
  }
  return w.Take();
}

StaticMeb BoxStaticMeb(const std::string& name, const float minimum[3], const float maximum[3],
                       const std::string& texturePath) {
  StaticMeb mesh;
  mesh.name = name;
  if (!texturePath.empty()) {
    mesh.texturePaths.push_back(texturePath);
  }
  // Corner i takes x from bit 0, y from bit 1 and z from bit 2 (clear: minimum).
  mesh.vertices.resize(8);
  for (int i = 0; i < 8; ++i) {
    StaticMeb::Vertex& v = mesh.vertices[static_cast<std::size_t>(i)];
    for (int axis = 0; axis < 3; ++axis) {
      // Corner 5 is binary 101: maximum x, minimum y, maximum z.
      const bool high = ((i >> axis) & 1) != 0;
      v.position[axis] = high ? maximum[axis] : minimum[axis];
      // Three faces share each corner, so its normal points out along the diagonal. Its length is
      // the square root of 3, not 1.
      v.normal[axis] = high ? 1.0f : -1.0f;
    }
    v.uv0[0] = static_cast<float>(i & 1);
    v.uv0[1] = static_cast<float>((i >> 1) & 1);
  }
  // Two triangles per face, in the order low z, high z, low y, high y, low x, high x. For each
  // triangle (a, b, c) the cross product of b - a and c - a points out of the box; swapping two
  // indices would turn it inward.
  mesh.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return mesh;
}

StaticMeb FloorStaticMeb(const std::string& name, float minimumX, float minimumZ, float maximumX,
                         float maximumZ, float y, const std::string& texturePath, float tile) {
  StaticMeb mesh;
  mesh.name = name;
  mesh.texturePaths.push_back(texturePath);
  // Corner i takes x from bit 0 and z from bit 1 (clear: minimum), as a box's top face.
  mesh.vertices.resize(4);
  for (int i = 0; i < 4; ++i) {
    StaticMeb::Vertex& v = mesh.vertices[static_cast<std::size_t>(i)];
    v.position[0] = (i & 1) != 0 ? maximumX : minimumX;
    v.position[1] = y;
    v.position[2] = (i & 2) != 0 ? maximumZ : minimumZ;
    v.normal[1] = 1.0f;
    // Taken from the position and not from the rectangle's edge, so floors with the same `tile`
    // continue each other's pattern: x = -100 with a tile of 50 gives -2. `tile` must not be zero.
    v.uv0[0] = v.position[0] / tile;
    v.uv0[1] = v.position[2] / tile;
  }
  mesh.indices = {0, 2, 1, 1, 2, 3};
  return mesh;
}

LevelGeometryFile RoomOfFourWalls() {
  struct Wall {
    const char* name;
    float minimum[3];
    float maximum[3];
  };
  // The thickness lies outside the 200 by 200 floor, and neighbouring walls meet along a vertical
  // edge, such as x = 100, z = -100.
  const Wall walls[4] = {
      {"south", {-100, 0, -110}, {100, 40, -100}},
      {"east", {100, 0, -100}, {110, 40, 100}},
      {"north", {-100, 0, 100}, {100, 40, 110}},
      {"west", {-110, 0, -100}, {-100, 40, 100}},
  };
  LevelGeometryFile level;
  for (const Wall& wall : walls) {
    level.meshes.push_back(BoxStaticMeb(wall.name, wall.minimum, wall.maximum, "Textures/wall.png"));
  }
  return level;
}

} // namespace tools
