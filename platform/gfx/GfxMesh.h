#pragma once

#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxObject.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/GfxResult.h"
#include "platform/gfx/GfxVertexBuffer.h"
#include "platform/gfx/GfxVertexDeclaration.h"

#include <cstdint>

namespace plat::gfx {

// A generated mesh of one subset: positions and normals (float3 each, 24-byte
// vertices) in managed buffers, so it survives a device reset. Made by CreateSphere
// and CreateBox.
class GfxMesh final : public GfxObject {
public:
  static constexpr std::uint32_t kStride = 24;

  GfxMesh(GfxRef<GfxVertexBuffer> vertices, GfxRef<GfxIndexBuffer> indices,
          GfxRef<GfxVertexDeclaration> declaration, std::uint32_t vertexCount, std::uint32_t faceCount);

  // Binds the mesh's declaration, stream 0 and indices on its device and draws the
  // subset's triangles (inside an effect pass, as any draw). Subset 0 is the only one.
  GfxResult DrawSubset(std::uint32_t subset);

  std::uint32_t GetNumVertices() const { return vertexCount_; }
  std::uint32_t GetNumFaces() const { return faceCount_; }
  // Without a reference for the caller.
  GfxVertexBuffer* VertexBuffer() const { return vertices_.Get(); }
  GfxIndexBuffer* IndexBuffer() const { return indices_.Get(); }

private:
  ~GfxMesh() override = default;

  GfxRef<GfxVertexBuffer> vertices_;
  GfxRef<GfxIndexBuffer> indices_;
  GfxRef<GfxVertexDeclaration> declaration_;
  std::uint32_t vertexCount_;
  std::uint32_t faceCount_;
};

} // namespace plat::gfx
