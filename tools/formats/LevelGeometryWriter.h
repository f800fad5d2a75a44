#pragma once

#include "tools/formats/MebStaticWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// A level geometry file as written: version, the meshes as static ".meb" bodies (their
// header words are not written), then the placements of 68 bytes each.
struct LevelGeometryFile {
  struct Placement {
    std::int32_t type = 0;
    float world[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  };

  std::int32_t version = 2;
  std::vector<StaticMeb> meshes;
  std::vector<Placement> placements;
};

std::vector<std::uint8_t> WriteLevelGeometry(const LevelGeometryFile& level);

// A closed box from `minimum` to `maximum`: eight corners, twelve triangles, one
// texture path when `texturePath` is not empty.
StaticMeb BoxStaticMeb(const std::string& name, const float minimum[3], const float maximum[3],
                       const std::string& texturePath = {});

// A flat rectangle at height `y` over x in [minimumX, maximumX] and z in [minimumZ,
// maximumZ], facing up (a floor): four corners, two triangles, one texture path, the
// texture repeated every `tile` units.
StaticMeb FloorStaticMeb(const std::string& name, float minimumX, float minimumZ, float maximumX,
                         float maximumZ, float y, const std::string& texturePath, float tile);

// A level of four wall meshes round a square floor 200 across, centred on the origin:
// walls 10 thick and 40 high at z = -100 (south), x = 100 (east), z = 100 (north) and
// x = -100 (west), in that order. No placements.
LevelGeometryFile RoomOfFourWalls();

} // namespace tools
