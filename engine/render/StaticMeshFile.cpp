/*
 * Turns the bytes of a static mesh file into vertex and index arrays in one forward pass. Vertices
 * come before triangles, since each index is checked against the vertex count. The output is
 * emptied first and may be left partly filled when the file is refused.
 */
#include "engine/render/StaticMeshFile.h"

#include "engine/render/MeshFileCommon.h"
#include "platform/system/ByteReader.h"

namespace {

using meshfile::Fail;
using meshfile::ReadFloats;

constexpr std::size_t kHeaderBytes = 24;
// Ten floats of 4 bytes: 3 + 3 + 2 + 2.
constexpr std::size_t kFileVertexBytes = 40;

} // namespace

bool ReadStaticMeshVertex(plat::ByteReader& r, StaticMeshVertex& v) {
  return ReadFloats(r, v.position, 3) && ReadFloats(r, v.normal, 3) && ReadFloats(r, v.uv0, 2) &&
         ReadFloats(r, v.uv1, 2);
}

bool ReadStaticMesh(std::span<const std::uint8_t> bytes, StaticMeshData& out, std::string& error) {
  out = {};
  plat::ByteReader r(bytes);
  if (!r.Skip(kHeaderBytes)) {
    return Fail(error, "the file ends inside its header");
  }
  if (!meshfile::ReadNameAndTextures(r, out.name, out.texturePaths, error)) {
    return false;
  }

  std::uint32_t vertexCount = 0;
  if (!meshfile::ReadCount(r, kFileVertexBytes, vertexCount)) {
    return Fail(error, "the vertex count is larger than the file");
  }
  out.vertices.resize(vertexCount);
  for (StaticMeshVertex& v : out.vertices) {
    // The result is dropped: the count was checked at 40 bytes a vertex, and Ok() is asked at the
    // end.
    ReadStaticMeshVertex(r, v);
    // The files are written for the other handedness of the normal's x.
    v.normal[0] = -v.normal[0];
  }

  if (!meshfile::ReadTriangleIndices(r, vertexCount, out.indices, error)) {
    return false;
  }
  if (!r.Ok()) {
    return Fail(error, "the file ends early");
  }
  return true;
}
