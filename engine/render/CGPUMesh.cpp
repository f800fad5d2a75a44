/*
 * Loads a static mesh from its file into GPU buffers and gives it back on release. Load reads and
 * parses the file under the render lock, fills both buffers, requests the texture and effect that
 * suit the mesh, and sets the lighting colours of the owner's render instance. Release returns the
 * two resource uses and frees the buffers. A mesh handed over through SetGenerated is not
 * file-backed, so Load and Release both return at once and leave it as it is.
 */
#include "engine/render/CGPUMesh.h"

#include "engine/base/FileNotice.h"
#include "engine/base/GameLocks.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/FillBuffer.h"
#include "engine/render/IRenderOwner.h"
#include "engine/render/IResourceContext.h"
#include "engine/render/MeshTexturePath.h"
#include "engine/render/StaticMeshFile.h"
#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxMesh.h"
#include "platform/gfx/GfxVertexBuffer.h"
#include "platform/system/File.h"
#include "platform/system/MessageBox.h"

#include <cerrno>
#include <string>
#include <utility>

namespace {

constexpr const char* kDiffuseShader = "../resources/shaders/StaticObjectDiffuse.fx";
constexpr const char* kTexturedShader = "../resources/shaders/StaticObjectDiffuseTextured.fx";
constexpr const char* kOutlinedShader = "../resources/shaders/StaticObjectDiffuseTexturedWithOutline.fx";
constexpr const char* kObjectTextures = "../resources/textures/";
constexpr const char* kLevelTextures = "../resources/Levels/";

} // namespace

CGPUMesh::CGPUMesh(IResourceContext& context) : IVideoResource(context, VideoResourceKind::Mesh) {}

void CGPUMesh::SetGenerated(plat::gfx::GfxMesh* mesh) {
  generated = true;
  fileBacked = false;
  object_ = plat::gfx::GfxRef<plat::gfx::GfxObject>::Adopt(mesh);
  loaded = true;
}

void CGPUMesh::Load() {
  if (!fileBacked) {
    return;
  }
  IResourceContext& context = Context();
  // Held until Load returns, on the early exit below too, so it covers the buffers, the indexes
  // and the changes to the owner's instance.
  const CLockGuard hold(context.RenderLock());

  const auto bytes = plat::ReadWholeFile(FileName());
  if (!bytes) {
    // Asked for again every frame while it stays unloaded; said once.
    NoteUnusableFile(FileName(), UnreadableFileReason(errno) + "; what it shows is left out");
    return;
  }
  StaticMeshData data;
  std::string error;
  const bool good = ReadStaticMesh(*bytes, data, error);
  if (!good) {
    plat::ShowMessageBox("Error", std::string("Mesh file \"") + FileName() + "\" is damaged: " + error,
                         plat::kMessageBoxOk);
  }

  if (good && !data.vertices.empty() && !data.indices.empty()) {
    const auto vertexBytes = static_cast<std::uint32_t>(data.vertices.size() * sizeof(StaticMeshVertex));
    const auto indexBytes = static_cast<std::uint32_t>(data.indices.size() * sizeof(std::uint16_t));
    // Written straight into the members, so a failure at any step has to be undone in the else
    // branch. The chain stops at the first failure, so a buffer that could not be made is never
    // filled.
    if (context.CreateVertexBuffer(vertexBytes, vertexBuffer.Out()) &&
        context.CreateIndexBuffer(indexBytes, indexBuffer.Out()) &&
        FillBuffer(vertexBuffer.Get(), data.vertices.data(), vertexBytes) &&
        FillBuffer(indexBuffer.Get(), data.indices.data(), indexBytes)) {
      vertexCount = static_cast<std::uint32_t>(data.vertices.size());
      // Three indices make a triangle: 36 indices give 12, and the division drops a remainder.
      triangleCount = static_cast<std::uint32_t>(data.indices.size() / 3);
    } else {
      // Nothing half-made is drawn.
      vertexBuffer.Reset();
      indexBuffer.Reset();
      vertexCount = 0;
      triangleCount = 0;
    }
  }
  generated = false;

  // A damaged file takes neither branch: it requests nothing, and both indexes stay as they were.
  if (good && !data.texturePaths.empty()) {
    const std::string texture =
        MeshTexturePath(level ? kLevelTextures : kObjectTextures, data.texturePaths.front());
    textureIndex = context.LoadTexture(texture);
    shaderIndex = context.LoadShader(level ? kOutlinedShader : kTexturedShader);
  } else if (good) {
    textureIndex = -1;
    shaderIndex = context.LoadShader(kDiffuseShader);
  }

  if (owner != nullptr) {
    // The owner may return no instance, and then there is nothing to set.
    if (CRenderInstance* instance = owner->GetRenderInstance()) {
      instance->ambient = {1, 1, 1, 1};
      instance->diffuse = {0, 0, 0, 0};
      instance->translucent = false;
    }
  }
  loaded = true;
}

void CGPUMesh::Release() {
  if (!fileBacked) {
    return;
  }
  loaded = false;
  // The uses its load took go back once: a mesh released again, or read again from a file
  // that no longer names them, has nothing left to give back.
  Context().DropUse(std::exchange(textureIndex, -1));
  Context().DropUse(std::exchange(shaderIndex, -1));
  if (generated) {
    object_.Reset();
  } else {
    vertexBuffer.Reset();
    indexBuffer.Reset();
  }
}
