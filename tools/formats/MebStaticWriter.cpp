/*
 * Writes a static mesh as its header words followed by a body. The body has its own function,
 * which appends to the caller's writer, so it can also be placed inside a larger file.
 */
#include "tools/formats/MebStaticWriter.h"

#include "platform/system/ByteWriter.h"
#include "tools/formats/MebStrings.h"

namespace tools {

std::vector<std::uint8_t> WriteStaticMeb(const StaticMeb& mesh) {
  plat::ByteWriter w;
  for (const std::uint32_t word : mesh.header) {
    w.U32(word);
  }
  WriteStaticMebBody(w, mesh);
  return w.Take();
}

void WriteStaticMebBody(plat::ByteWriter& w, const StaticMeb& mesh) {
  WriteMebNameAndTextures(w, mesh.name, mesh.texturePaths);
  w.U32(static_cast<std::uint32_t>(mesh.vertices.size()));
  for (const StaticMeb::Vertex& v : mesh.vertices) {
    WriteMebFloats(w, v.position);
    WriteMebFloats(w, v.normal);
    WriteMebFloats(w, v.uv0);
    WriteMebFloats(w, v.uv1);
  }
  // Counts triangles, not indices, so the index list must hold whole triples.
  w.U32(static_cast<std::uint32_t>(mesh.indices.size() / 3));
  for (const std::uint32_t index : mesh.indices) {
    w.U32(index);
  }
}

StaticMeb OneTriangleStaticMeb(std::vector<std::string> texturePaths) {
  StaticMeb mesh;
  mesh.name = "triangle";
  mesh.texturePaths = std::move(texturePaths);
  mesh.vertices.resize(3);
  const float corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      mesh.vertices[i].position[k] = corners[i][k];
    }
    mesh.vertices[i].normal[0] = 1.0f;
    // The first set varies only in its first coordinate (0, 0.5, 1) and the second only in its
    // second (0, 0.25, 0.5), so the two sets can be told apart.
    mesh.vertices[i].uv0[0] = static_cast<float>(i) * 0.5f;
    mesh.vertices[i].uv1[1] = static_cast<float>(i) * 0.25f;
  }
  mesh.indices = {0, 1, 2};
  return mesh;
}

} // namespace tools
