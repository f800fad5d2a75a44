// Seeds of fuzz_level_geometry: the room of four walls with a placement of each kind
// of type, one textured triangle with a wide index, a level of placements only and an
// empty level.
#include "fuzz/support/SeedSet.h"
#include "tools/formats/LevelGeometryWriter.h"
#include "tools/formats/MebSkinnedWriter.h"

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  tools::LevelGeometryFile room = tools::RoomOfFourWalls();
  for (const std::int32_t type : {0, 4, 10, 11, 12, 22, 38, 62, 68, 90}) {
    tools::LevelGeometryFile::Placement placement;
    placement.type = type;
    tools::SetTranslation(placement.world, static_cast<float>(type), 0.0f, -static_cast<float>(type));
    room.placements.push_back(placement);
  }
  seeds.Add("room", tools::WriteLevelGeometry(room));

  tools::LevelGeometryFile triangle;
  triangle.meshes.push_back(tools::OneTriangleStaticMeb({"Level1/Textures/floor.png", "unused.png"}));
  triangle.meshes[0].indices = {0, 65537, 2};
  triangle.placements.resize(1);
  seeds.Add("triangle", tools::WriteLevelGeometry(triangle));

  tools::LevelGeometryFile placementsOnly;
  placementsOnly.placements.resize(3);
  seeds.Add("placements_only", tools::WriteLevelGeometry(placementsOnly));

  seeds.Add("empty", tools::WriteLevelGeometry(tools::LevelGeometryFile{}));
}
