#pragma once

#include "engine/render/IVideoResource.h"
#include "platform/gfx/GfxRef.h"

#include <cstdint>

namespace plat::gfx {
class GfxIndexBuffer;
class GfxMesh;
class GfxVertexBuffer;
} // namespace plat::gfx

class IRenderOwner;

// A static mesh: a vertex buffer of 40-byte vertices, a 16-bit index buffer, one
// texture and one effect, read from a ".meb" file. A missing or unreadable file leaves
// it unloaded (the next frame tries again) and is noted once; a damaged one is reported
// once and loaded empty, with nothing to draw.
class CGPUMesh : public IVideoResource {
public:
  static constexpr std::uint32_t kStride = 40;

  explicit CGPUMesh(IResourceContext& context);
  void Load() override;
  void Release() override;

  // The generated sphere of the debug view, made in memory.
  void SetGenerated(plat::gfx::GfxMesh* mesh);

  bool generated = false;
  bool fileBacked = true;
  bool level = false;
  plat::gfx::GfxRef<plat::gfx::GfxVertexBuffer> vertexBuffer;
  plat::gfx::GfxRef<plat::gfx::GfxIndexBuffer> indexBuffer;
  std::uint32_t vertexCount = 0;
  std::uint32_t triangleCount = 0;
  std::int32_t textureIndex = -1;
  std::int32_t shaderIndex = -1;
  IRenderOwner* owner = nullptr;
};
