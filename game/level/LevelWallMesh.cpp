/*
 * Makes a drawable wall from level geometry and gives its index in the video manager's table. It
 * first looks for a wall that is no longer in use and otherwise creates a mesh; then it fills the
 * buffers, sets the flags, appends the mesh or reclaims the old one, and finally loads texture and
 * shader. The buffers come before the append, so a failure there leaves the table without a new
 * entry.
 */
#include "game/level/LevelWallMesh.h"

#include "engine/render/CGPUMesh.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/FillBuffer.h"
#include "engine/render/MeshTexturePath.h"
#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxVertexBuffer.h"
#include "platform/system/MessageBox.h"

#include <limits>
#include <memory>

namespace {

constexpr const char* kWallName = "wall";
constexpr const char* kDiffuseShader = "../resources/shaders/StaticObjectDiffuse.fx";
constexpr const char* kTexturedShader = "../resources/shaders/StaticObjectDiffuseTextured.fx";

// Managed buffers holding the mesh's vertices and indices; false after the device's
// error box.
bool MakeBuffers(CVideoManager& video, const LevelMesh& source, CGPUMesh& mesh) {
  const std::size_t vertexBytes = source.vertices.size() * sizeof(StaticMeshVertex);
  const std::size_t indexBytes = source.indices.size() * sizeof(std::uint16_t);
  // The create calls take 32-bit sizes, so a larger mesh is refused before the casts below could
  // cut its size short.
  if (vertexBytes > std::numeric_limits<std::uint32_t>::max() ||
      indexBytes > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  const bool made =
      video.CreateVertexBuffer(static_cast<std::uint32_t>(vertexBytes), mesh.vertexBuffer.Out()) &&
      video.CreateIndexBuffer(static_cast<std::uint32_t>(indexBytes), mesh.indexBuffer.Out()) &&
      FillBuffer(mesh.vertexBuffer.Get(), source.vertices.data(), vertexBytes) &&
      FillBuffer(mesh.indexBuffer.Get(), source.indices.data(), indexBytes);
  if (!made) {
    // One buffer may already exist when a later step fails; both go, so the mesh never keeps half
    // a pair.
    mesh.vertexBuffer.Reset();
    mesh.indexBuffer.Reset();
  }
  return made;
}

// A wall mesh of an earlier level that nothing draws any more (its decal is gone),
// or -1.
std::int32_t FindUnusedWall(const CVideoManager& video) {
  for (std::int32_t i = 0; i < video.ResourceCount(); ++i) {
    const IVideoResource* const resource = video.GetResource(i);
    // The kind is tested before the cast below, which is valid only for meshes.
    if (resource->Kind() != VideoResourceKind::Mesh || resource->useCount > 0) {
      continue;
    }
    const auto* const mesh = static_cast<const CGPUMesh*>(resource);
    if (!mesh->fileBacked && !mesh->generated && std::string_view(mesh->FileName()) == kWallName) {
      return i;
    }
  }
  return -1;
}

} // namespace

std::int32_t MakeLevelWallMesh(CVideoManager& video, const LevelMesh& source) {
  if (video.Device() == nullptr) {
    plat::ShowMessageBox("D3D Error", "D3D Device is NULL", plat::kMessageBoxOk);
    return -1;
  }
  // Every load makes its walls anew; those of a level whose decals are gone are made
  // again in place, so that loading level after level does not grow the table.
  const std::int32_t unused = FindUnusedWall(video);
  std::unique_ptr<CGPUMesh> fresh;
  CGPUMesh* wall = nullptr;
  if (unused >= 0) {
    wall = static_cast<CGPUMesh*>(video.GetResource(unused));
  } else {
    fresh = std::make_unique<CGPUMesh>(video);
    fresh->SetFileName(kWallName);
    wall = fresh.get();
  }
  const bool drawable = !source.vertices.empty() && source.TriangleCount() != 0;
  // Cleared before the new buffers are made, so that a failure leaves a reused wall with nothing
  // to draw rather than an earlier level's shape.
  wall->vertexBuffer.Reset();
  wall->indexBuffer.Reset();
  wall->vertexCount = 0;
  wall->triangleCount = 0;
  if (drawable && !MakeBuffers(video, source, *wall)) {
    return -1;
  }
  wall->vertexCount = drawable ? static_cast<std::uint32_t>(source.vertices.size()) : 0;
  wall->triangleCount = drawable ? source.TriangleCount() : 0;
  // FindUnusedWall looks for `generated` and `fileBacked` both being false, so a wall must keep
  // them that way to be reused later.
  wall->generated = false;
  wall->fileBacked = false;
  wall->level = true;
  wall->loaded = true;
  std::int32_t index = unused;
  if (fresh) {
    // `wall` stays valid after the move, as only ownership passes to the table; if the table
    // refuses, the mesh is gone and `wall` must not be used.
    index = video.AppendMesh(std::move(fresh));
    if (index == -1) {
      return -1; // the wall went with the table's refusal
    }
  } else {
    // Set only once the buffers are made: a failed reuse stays unused, and a later load can find
    // the same wall again.
    wall->useCount = 1;
    // The reused wall still holds its earlier texture and shader, whose uses are given back before
    // the indices are overwritten.
    video.DropUse(wall->textureIndex);
    video.DropUse(wall->shaderIndex);
  }

  if (!source.textureNames.empty()) {
    const PoolString& first = source.textureNames.front();
    wall->textureIndex =
        video.LoadTexture(MeshTexturePath(kLevelFolder, std::string_view(first.data(), first.size())));
    wall->shaderIndex = video.LoadShader(kTexturedShader);
  } else {
    wall->textureIndex = -1;
    wall->shaderIndex = video.LoadShader(kDiffuseShader);
  }
  return index;
}
