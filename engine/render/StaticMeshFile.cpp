#include "engine/render/StaticMeshFile.h"

#include "engine/render/MeshFileCommon.h"
#include "platform/system/ByteReader.h"

namespace {

using meshfile::Fail;
using meshfile::ReadFloats;

constexpr std::size_t kHeaderBytes = 24;
constexpr std::size_t kFileVertexBytes = 40;
constexpr std::size_t kFileIndexBytes = 4;

} // namespace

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
    ReadFloats(r, v.position, 3);
    ReadFloats(r, v.normal, 3);
    // The files are written for the other handedness of the normal's x.
    v.normal[0] = -v.normal[0];
    ReadFloats(r, v.uv0, 2);
    ReadFloats(r, v.uv1, 2);
  }

  std::uint32_t triangles = 0;
  if (!meshfile::ReadCount(r, 3 * kFileIndexBytes, triangles)) {
    return Fail(error, "the triangle count is larger than the file");
  }
  out.indices.resize(std::size_t{3} * triangles);
  for (std::uint16_t& index : out.indices) {
    std::uint32_t wide = 0;
    r.U32(wide);
    index = static_cast<std::uint16_t>(wide & 0xFFFFu);
    if (index >= vertexCount) {
      return Fail(error, "a triangle names a vertex the mesh does not have");
    }
  }
  if (!r.Ok()) {
    return Fail(error, "the file ends early");
  }
  return true;
}
