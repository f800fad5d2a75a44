#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/render/StaticMeshFile.h"

#include <cstdint>
#include <string>

// Text held in the game's pool.
using PoolString = std::basic_string<char, std::char_traits<char>, CPoolAllocator<char>>;

// One mesh of the level geometry file: the walls and floors the level is built from,
// and the shape its collision box and wall faces are taken from.
struct LevelMesh {
  PoolString name;
  // Only the first is drawn.
  PoolVector<PoolString> textureNames;
  // Normals exactly as stored.
  PoolVector<StaticMeshVertex> vertices;
  // Three per triangle, each naming one of the vertices.
  PoolVector<std::uint16_t> indices;

  std::uint32_t TriangleCount() const { return static_cast<std::uint32_t>(indices.size() / 3); }
};
