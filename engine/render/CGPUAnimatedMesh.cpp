/*
 * Keeps a skinned mesh's GPU buffers, the resource indexes of its effect and texture, and the
 * clips its actions play. Build fills the buffers from parsed file data and asks the context for
 * the effect and texture; Release gives them back and drops the clips. The vertex buffer sits in
 * the base class's object_ while the index buffer is a member of its own, so the two have to be
 * set and reset together. clips_ owns the clips, and actions_ only points at them.
 */
#include "engine/render/CGPUAnimatedMesh.h"

#include "engine/render/CAnimationClip.h"
#include "engine/render/FillBuffer.h"
#include "engine/render/IResourceContext.h"
#include "engine/render/MeshTexturePath.h"
#include "engine/render/SkinnedMeshFile.h"
#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxVertexBuffer.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kSkinShader = "../resources/shaders/SmoothSkin.fx";
constexpr const char* kSkinTexturedShader = "../resources/shaders/SmoothSkinTextured.fx";
constexpr const char* kObjectTextures = "../resources/textures/";

} // namespace

CGPUAnimatedMesh::CGPUAnimatedMesh(IResourceContext& context)
    : IVideoResource(context, VideoResourceKind::AnimatedMesh) {}

CGPUAnimatedMesh::~CGPUAnimatedMesh() = default;

plat::gfx::GfxVertexBuffer* CGPUAnimatedMesh::VertexBuffer() const {
  return static_cast<plat::gfx::GfxVertexBuffer*>(Object());
}

void CGPUAnimatedMesh::SetVertexBuffer(plat::gfx::GfxRef<plat::gfx::GfxVertexBuffer> buffer) {
  object_ = plat::gfx::GfxRef<plat::gfx::GfxObject>::Share(buffer.Get());
}

void CGPUAnimatedMesh::SetClip(std::int32_t action, std::unique_ptr<CAnimationClip> clip) {
  // The raw pointer is taken before the move below, since clip is null afterwards. A second clip
  // for the same action overwrites only the map entry; the first stays owned by clips_.
  actions_[action] = clip.get();
  clips_.push_back(std::move(clip));
}

CAnimationClip* CGPUAnimatedMesh::FindOrAddClip(std::int32_t action) {
  return actions_[action];
}

void CGPUAnimatedMesh::Build(const SkinnedMeshData& data) {
  IResourceContext& context = Context();
  boundJoints = 0;
  for (const SkinnedMeshVertex& v : data.vertices) {
    for (int k = 0; k < 4; ++k) {
      // A zero weight binds nothing, so its index is not counted. Index 6 with weight 0.25 raises
      // the count to at least 7.
      if (v.boneWeights[k] != 0.0f) {
        boundJoints = std::max(boundJoints, static_cast<std::uint32_t>(v.boneIndices[k]) + 1);
      }
    }
  }
  if (!data.vertices.empty() && !data.indices.empty()) {
    const auto vertexBytes = static_cast<std::uint32_t>(data.vertices.size() * sizeof(SkinnedMeshVertex));
    const auto indexBytes = static_cast<std::uint32_t>(data.indices.size() * sizeof(std::uint16_t));
    plat::gfx::GfxRef<plat::gfx::GfxVertexBuffer> vertices;
    plat::gfx::GfxRef<plat::gfx::GfxIndexBuffer> indices;
    // Made and filled through locals first: if a step fails, the members keep the values they had,
    // and only a complete pair of buffers reaches them.
    if (context.CreateVertexBuffer(vertexBytes, vertices.Out()) &&
        context.CreateIndexBuffer(indexBytes, indices.Out()) &&
        FillBuffer(vertices.Get(), data.vertices.data(), vertexBytes) &&
        FillBuffer(indices.Get(), data.indices.data(), indexBytes)) {
      SetVertexBuffer(vertices);
      indexBuffer = indices;
      vertexCount = static_cast<std::uint32_t>(data.vertices.size());
      triangleCount = static_cast<std::uint32_t>(data.indices.size() / 3);
    }
  }
  if (!data.texturePaths.empty()) {
    shaderIndex = context.LoadShader(kSkinTexturedShader);
    textureIndex = context.LoadTexture(MeshTexturePath(kObjectTextures, data.texturePaths.front()));
  } else {
    shaderIndex = context.LoadShader(kSkinShader);
    textureIndex = -1;
  }
  loaded = true;
}

void CGPUAnimatedMesh::DropClips() {
  actions_.clear();
  clips_.clear();
}

void CGPUAnimatedMesh::Release() {
  IResourceContext& context = Context();
  if (context.Holds(*this)) {
    SetFileName("INVALID");
  }
  DropClips();
  // Once only: a mesh released again has nothing left to give back.
  context.DropUse(std::exchange(textureIndex, -1));
  context.DropUse(std::exchange(shaderIndex, -1));
  loaded = false;
  object_.Reset();
  indexBuffer.Reset();
}
