#include "engine/render/CGPUAnimatedMesh.h"

#include "engine/render/CAnimationClip.h"
#include "engine/render/CVideoManager.h"
#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxVertexBuffer.h"

CGPUAnimatedMesh::CGPUAnimatedMesh(CVideoManager& manager)
    : IVideoResource(manager, VideoResourceKind::AnimatedMesh) {}

CGPUAnimatedMesh::~CGPUAnimatedMesh() = default;

plat::gfx::GfxVertexBuffer* CGPUAnimatedMesh::VertexBuffer() const {
  return static_cast<plat::gfx::GfxVertexBuffer*>(Object());
}

void CGPUAnimatedMesh::SetVertexBuffer(plat::gfx::GfxRef<plat::gfx::GfxVertexBuffer> buffer) {
  object_ = plat::gfx::GfxRef<plat::gfx::GfxObject>::Share(buffer.Get());
}

void CGPUAnimatedMesh::SetClip(std::int32_t action, std::unique_ptr<CAnimationClip> clip) {
  actions_[action] = clip.get();
  clips_.push_back(std::move(clip));
}

CAnimationClip* CGPUAnimatedMesh::FindOrAddClip(std::int32_t action) {
  return actions_[action];
}

void CGPUAnimatedMesh::DropClips() {
  actions_.clear();
  clips_.clear();
}

void CGPUAnimatedMesh::Release() {
  CVideoManager& manager = Manager();
  for (std::int32_t i = 0; i < manager.ResourceCount(); ++i) {
    if (manager.GetResource(i) == this) {
      SetFileName("INVALID");
      break;
    }
  }
  DropClips();
  manager.DropUse(textureIndex);
  manager.DropUse(shaderIndex);
  loaded = false;
  object_.Reset();
  indexBuffer.Reset();
}
