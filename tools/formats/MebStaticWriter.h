#pragma once

#include "platform/system/ByteWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// A static ".meb" mesh as written: six header words, the mesh name, texture paths,
// 40-byte vertices and 32-bit indices, three per triangle.
struct StaticMeb {
  struct Vertex {
    float position[3] = {};
    float normal[3] = {};
    float uv0[2] = {};
    float uv1[2] = {};
  };

  std::uint32_t header[6] = {};
  std::string name;
  std::vector<std::string> texturePaths;
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
};

std::vector<std::uint8_t> WriteStaticMeb(const StaticMeb& mesh);
// Everything after the header: the part other files embed (the level geometry file
// holds one such body per mesh).
void WriteStaticMebBody(plat::ByteWriter& w, const StaticMeb& mesh);

// One triangle in the z = 0 plane, normals (1, 0, 0), with the given texture paths.
StaticMeb OneTriangleStaticMeb(std::vector<std::string> texturePaths = {});

} // namespace tools
