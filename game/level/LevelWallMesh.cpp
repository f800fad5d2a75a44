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
    mesh.vertexBuffer.Reset();
    mesh.indexBuffer.Reset();
  }
  return made;
}

} // namespace

std::int32_t MakeLevelWallMesh(CVideoManager& video, const LevelMesh& source) {
  auto mesh = std::make_unique<CGPUMesh>(video);
  mesh->SetFileName(kWallName);
  if (video.Device() == nullptr) {
    plat::ShowMessageBox("D3D Error", "D3D Device is NULL", plat::kMessageBoxOk);
    return -1;
  }
  const bool drawable = !source.vertices.empty() && source.TriangleCount() != 0;
  if (drawable && !MakeBuffers(video, source, *mesh)) {
    return -1;
  }
  mesh->vertexCount = drawable ? static_cast<std::uint32_t>(source.vertices.size()) : 0;
  mesh->triangleCount = drawable ? source.TriangleCount() : 0;
  mesh->generated = false;
  mesh->fileBacked = false;
  mesh->level = true;
  mesh->loaded = true;
  CGPUMesh* const wall = mesh.get();
  const std::int32_t index = video.AppendMesh(std::move(mesh));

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
