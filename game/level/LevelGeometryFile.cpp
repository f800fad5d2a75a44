/*
 * Turns the bytes of a level geometry file into meshes and placements, all or nothing. The loader
 * reads the whole file and passes the bytes to ReadLevelGeometry, which checks the version and
 * then has ReadBody read the counted meshes, through ReadMesh, followed by the counted placements.
 * The mesh, vertex and placement counts are checked before anything is sized by them. A failure
 * leaves its reason in the shared error string and returns false up the chain, and the loader
 * turns the outcome into a notice.
 */
#include "game/level/LevelGeometryFile.h"

#include "engine/base/FileNotice.h"
#include "engine/render/MeshFileCommon.h"
#include "platform/system/ByteReader.h"
#include "platform/system/File.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace {

using meshfile::Fail;

constexpr std::size_t kFileVertexBytes = 40;
// A type and sixteen matrix values of four bytes make 68 bytes, so 680 remaining bytes can hold at
// most ten placements.
constexpr std::size_t kPlacementBytes = 4 + 16 * 4;
// The least a mesh block can take: an empty name's length, and the texture, vertex and
// triangle counts.
constexpr std::size_t kLeastMeshBytes = 4 * 4;

PoolString ToPool(const std::string& text) {
  return PoolString(text.begin(), text.end());
}

bool ReadMesh(plat::ByteReader& r, LevelMesh& mesh, std::string& error) {
  std::string name;
  std::vector<std::string> textures;
  if (!meshfile::ReadNameAndTextures(r, name, textures, error)) {
    return false;
  }
  mesh.name = ToPool(name);
  mesh.textureNames.reserve(textures.size());
  for (const std::string& texture : textures) {
    mesh.textureNames.push_back(ToPool(texture));
  }

  std::uint32_t vertexCount = 0;
  if (!meshfile::ReadCount(r, kFileVertexBytes, vertexCount)) {
    return Fail(error, "the vertex count is larger than the file");
  }
  mesh.vertices.resize(vertexCount);
  for (StaticMeshVertex& v : mesh.vertices) {
    ReadStaticMeshVertex(r, v);
  }

  // Read into an ordinary vector first, as the shared reader fills that type, then copied into the
  // pool's. The vertex count goes along so that an index naming a missing vertex makes the file
  // damaged.
  std::vector<std::uint16_t> indices;
  if (!meshfile::ReadTriangleIndices(r, vertexCount, indices, error)) {
    return false;
  }
  mesh.indices.assign(indices.begin(), indices.end());
  return true;
}

// Everything after the version.
bool ReadBody(plat::ByteReader& r, LevelGeometry& out, std::string& error) {
  std::uint32_t meshCount = 0;
  if (!meshfile::ReadCount(r, kLeastMeshBytes, meshCount)) {
    return Fail(error, "the mesh count is larger than the file");
  }
  out.meshes.resize(meshCount);
  for (LevelMesh& mesh : out.meshes) {
    if (!ReadMesh(r, mesh, error)) {
      return false;
    }
  }

  std::uint32_t placementCount = 0;
  if (!meshfile::ReadCount(r, kPlacementBytes, placementCount)) {
    return Fail(error, "the placement count is larger than the file");
  }
  out.placements.resize(placementCount);
  for (LevelPlacement& placement : out.placements) {
    r.I32(placement.type);
    meshfile::ReadMatrix(r, placement.world.m);
  }
  // The vertex and placement reads above are not checked one by one, so this test is what turns a
  // short read among them into a failure.
  return r.Ok() || Fail(error, "the file ends early");
}

} // namespace

LevelGeometryRead ReadLevelGeometry(std::span<const std::uint8_t> bytes, LevelGeometry& out,
                                    std::string& error) {
  out = {};
  plat::ByteReader r(bytes);
  std::int32_t version = 0;
  if (!r.I32(version)) {
    Fail(error, "the file ends inside its version");
    return LevelGeometryRead::Damaged;
  }
  if (version != kLevelGeometryVersion) {
    return LevelGeometryRead::OtherVersion;
  }
  bool read = false;
  try {
    read = ReadBody(r, out, error);
  } catch (const std::bad_alloc&) {
    // Every count is bounded by the file's size, but a large file can still ask for
    // more than the pool has left.
    read = Fail(error, "the level does not fit in memory");
  }
  if (!read) {
    // Drops whatever was read before the failure, so that a caller never sees half a level.
    out = {};
    return LevelGeometryRead::Damaged;
  }
  return LevelGeometryRead::Read;
}

bool LoadLevelGeometryFile(std::string_view path, LevelGeometry& out) {
  // Needed here too, since a file that cannot be read returns before ReadLevelGeometry clears
  // `out`.
  out = {};
  constexpr char kGoesOn[] = "; the level stays empty";
  const auto bytes = plat::ReadWholeFile(path);
  if (!bytes) {
    // The reason comes from the errno the read left behind, so nothing that may change it should
    // come in between.
    NoteUnusableFile(path, std::string(errno == ENOENT ? "no such file" : std::strerror(errno)) + kGoesOn);
    return false;
  }
  std::string error;
  const LevelGeometryRead result = ReadLevelGeometry(*bytes, out, error);
  if (result == LevelGeometryRead::OtherVersion) {
    NoteUnusableFile(path, "not a level geometry file of version " + std::to_string(kLevelGeometryVersion) +
                               kGoesOn);
  } else if (result == LevelGeometryRead::Damaged) {
    NoteUnusableFile(path, "damaged: " + error + kGoesOn);
  }
  return result == LevelGeometryRead::Read;
}
