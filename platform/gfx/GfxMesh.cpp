/*
 * Draws the mesh by binding its layout, vertices and indices in turn on the device behind its
 * vertex buffer, returning the first failure and leaving earlier bindings in place.
 */
#include "platform/gfx/GfxMesh.h"

#include "platform/gfx/GfxDevice.h"

#include <utility>

namespace plat::gfx {

GfxMesh::GfxMesh(GfxRef<GfxVertexBuffer> vertices, GfxRef<GfxIndexBuffer> indices,
                 GfxRef<GfxVertexDeclaration> declaration, std::uint32_t vertexCount, std::uint32_t faceCount)
    : vertices_(std::move(vertices)), indices_(std::move(indices)), declaration_(std::move(declaration)),
      vertexCount_(vertexCount), faceCount_(faceCount) {}

GfxResult GfxMesh::DrawSubset(std::uint32_t subset) {
  // Asked for at each draw, not stored: once the device is gone this is null and the draw fails
  // with InvalidCall.
  GfxDevice* device = vertices_->GetDevice();
  if (subset != 0 || device == nullptr) {
    return GfxResult::InvalidCall;
  }
  if (const GfxResult r = device->SetVertexDeclaration(declaration_.Get()); Failed(r)) {
    return r;
  }
  if (const GfxResult r = device->SetStreamSource(0, vertices_.Get(), 0, kStride); Failed(r)) {
    return r;
  }
  if (const GfxResult r = device->SetIndices(indices_.Get()); Failed(r)) {
    return r;
  }
  return device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, vertexCount_, 0, faceCount_);
}

} // namespace plat::gfx
