#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat {
class ByteReader;
}

// One vertex of a static mesh, as the vertex buffer holds it (40 bytes).
struct StaticMeshVertex {
  float position[3];
  float normal[3];
  float uv0[2];
  float uv1[2];
};
static_assert(sizeof(StaticMeshVertex) == 40);

// One vertex as the mesh files store it: position, normal and both texture coordinates,
// all floats, the normal as written.
bool ReadStaticMeshVertex(plat::ByteReader& r, StaticMeshVertex& v);

// The contents of a static ".meb" file, ready for the buffers: normals with x negated
// and indices cut to their low 16 bits, as the game draws them.
struct StaticMeshData {
  std::string name;
  std::vector<std::string> texturePaths;
  std::vector<StaticMeshVertex> vertices;
  std::vector<std::uint16_t> indices; // three per triangle
};

// Reads a static mesh file. A file that ends early, holds a count larger than what
// is left, or names a vertex it does not have is refused: false, with `error`
// saying what is wrong.
bool ReadStaticMesh(std::span<const std::uint8_t> bytes, StaticMeshData& out, std::string& error);
