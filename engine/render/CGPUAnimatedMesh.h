#pragma once

#include "engine/render/IVideoResource.h"
#include "platform/gfx/GfxRef.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace plat::gfx {
class GfxIndexBuffer;
class GfxVertexBuffer;
} // namespace plat::gfx

class CAnimationClip;
struct SkinnedMeshData;

// A skinned mesh: 72-byte vertices with four bone indices and weights, a 16-bit index
// buffer, one texture and one effect, and the animation clip of each action. Built by
// the video manager's LoadAnimation from the file it read; its own Load does nothing.
class CGPUAnimatedMesh : public IVideoResource {
public:
  static constexpr std::uint32_t kStride = 72;

  explicit CGPUAnimatedMesh(IResourceContext& context);
  ~CGPUAnimatedMesh() override;
  // Makes the buffers of a file's mesh (none when it has no vertices or indices, or
  // they cannot be made), requests its effect and texture, and counts as loaded.
  void Build(const SkinnedMeshData& data);
  void Load() override {}
  // Renames the mesh "INVALID" (so a later load of its file builds a new one), drops
  // its clips, gives back its texture and effect and frees its buffers.
  void Release() override;

  plat::gfx::GfxVertexBuffer* VertexBuffer() const;
  void SetVertexBuffer(plat::gfx::GfxRef<plat::gfx::GfxVertexBuffer> buffer);

  // Puts `clip` under `action`. A clip it replaces may still be playing on other
  // objects' controllers, so it is kept until the mesh is released.
  void SetClip(std::int32_t action, std::unique_ptr<CAnimationClip> clip);
  // The clip of an action; an action never set gains an empty entry.
  CAnimationClip* FindOrAddClip(std::int32_t action);
  const std::map<std::int32_t, CAnimationClip*>& Actions() const { return actions_; }

  plat::gfx::GfxRef<plat::gfx::GfxIndexBuffer> indexBuffer;
  std::uint32_t vertexCount = 0;
  std::uint32_t triangleCount = 0;
  std::int32_t textureIndex = -1;
  std::int32_t shaderIndex = -1;
  // How many joints, from the first, the vertices are weighted to: every action's clip
  // must pose at least these.
  std::uint32_t boundJoints = 0;

private:
  void DropClips();

  std::map<std::int32_t, CAnimationClip*> actions_;
  std::vector<std::unique_ptr<CAnimationClip>> clips_; // every clip ever set, current or replaced
};
