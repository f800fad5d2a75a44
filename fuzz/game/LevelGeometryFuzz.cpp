#include "engine/base/CMemoryPool.h"
#include "game/level/CLevelCollision.h"
#include "game/level/LevelGeometryFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Reads a level geometry file; a level it accepts goes on to the collision world as
// the loader hands it over, and every index must name a vertex of its mesh, since the
// index buffers are drawn from as they stand.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool pool = CMemoryPool::GetInstance()->Init();
  (void)pool;
  LevelGeometry level;
  std::string error;
  const LevelGeometryRead result = ReadLevelGeometry(std::span<const std::uint8_t>(data, size), level, error);
  if (result != LevelGeometryRead::Read) {
    if (!level.meshes.empty() || !level.placements.empty() ||
        (result == LevelGeometryRead::Damaged && error.empty())) {
      __builtin_trap();
    }
    return 0;
  }
  CLevelCollision collision;
  for (LevelMesh& mesh : level.meshes) {
    for (const std::uint16_t index : mesh.indices) {
      if (index >= mesh.vertices.size()) {
        __builtin_trap();
      }
    }
    collision.CollisionMeshes().push_back(std::move(mesh));
  }
  collision.Setup();
  if (collision.WallFaces().size() != 4 * collision.MeshBoxes().size()) {
    __builtin_trap();
  }
  return 0;
}
