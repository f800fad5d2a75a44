#pragma once

#include "engine/math/CMatrix.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/CRenderInstance.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxMath.h"

#include <cstdint>

namespace plat::gfx {
class GfxEffect;
class GfxVertexDeclaration;
} // namespace plat::gfx

// The drawing the effect classes share. They draw through the renderer that loaded the
// effect library (its device, brightness and saturation), with the library's effect
// declaration; before the library is loaded nothing is drawn.

// A mesh with something to draw and the effect file it draws with.
struct EffectMeshDraw {
  const CGPUMesh* mesh = nullptr;
  plat::gfx::GfxEffect* effect = nullptr;

  explicit operator bool() const { return mesh != nullptr && effect != nullptr; }
};

// The quad an effect's render instance names, drawn with the quad's own effect file:
// empty when the instance is hidden, its mesh index names no mesh with buffers, or the
// mesh's shader index names no loaded effect.
EffectMeshDraw ResolveQuadDraw(const CRenderInstance& instance);
// A mesh index and an effect index of their own (a geometry effect's mesh node): empty
// when either names nothing loaded.
EffectMeshDraw ResolveMeshDraw(std::int32_t meshIndex, std::int32_t shaderIndex);

// "gamma" (the renderer's brightness), and "saturation".
void SetEffectGamma(plat::gfx::GfxEffect& effect);
void SetEffectSaturation(plat::gfx::GfxEffect& effect);
// "rur1", unless the texture is -1: then the effect keeps the texture it had.
void SetEffectTexture(plat::gfx::GfxEffect& effect, std::int32_t texture);
void SetEffectColor(plat::gfx::GfxEffect& effect, const char* name, const RenderColor& color);
// A camera-facing sprite's placement: "xView", "xProjection", "xWorld", "xCamPos" (the
// view matrix's translation row), "xAllowedRotDir" (0, 1, 0) and "xScale" (identity).
void SetBillboardPlacement(plat::gfx::GfxEffect& effect, const CMatrix& view, const CMatrix& projection,
                           const CMatrix& world);
// The same without "xWorld": what every sprite seen by one camera shares.
void SetBillboardCamera(plat::gfx::GfxEffect& effect, const CMatrix& view, const CMatrix& projection);
// A turn by `angle` about the viewing axis (the view matrix's third column).
CMatrix ViewAxisRotation(const CMatrix& view, float angle);

// The same turns for the many sprites one camera sees: the axis is made unit once
// rather than at every turn, which gives the same matrices bit for bit.
class ViewAxisTurns {
public:
  explicit ViewAxisTurns(const CMatrix& view);
  CMatrix Turn(float angle) const;

private:
  plat::gfx::Vec3 axis_;
};

// The quad with the effect declaration: stream 0 at 32 bytes a vertex, its indices, an
// indexed triangle list of its vertex and triangle counts.
void DrawEffectQuad(const CGPUMesh& quad);
// The same for a run of quads one effect draws in a row with nothing else drawing
// between them: the device and the declaration are found once, since no draw changes
// which ones the library holds, and a quad is bound only when it is not the one the
// run bound last, since an effect's passes change no binding of the device.
class EffectQuadDraws {
public:
  EffectQuadDraws();
  // Inline: a particle effect draws through it once for each of its particles.
  void Draw(const CGPUMesh& quad) {
    if (&quad != bound_ && !Bind(quad)) {
      return;
    }
    device_->DrawIndexedPrimitive(plat::gfx::PrimitiveType::TriangleList, 0, 0, quad.vertexCount, 0,
                                  quad.triangleCount);
  }

private:
  // Binds the quad: false, binding nothing, when there is no device to draw on.
  bool Bind(const CGPUMesh& quad);

  plat::gfx::GfxDevice* device_ = nullptr;
  plat::gfx::GfxVertexDeclaration* declaration_ = nullptr;
  const CGPUMesh* bound_ = nullptr;
};
// A static mesh with the mesh passes' static declaration, 40 bytes a vertex.
void DrawEffectMesh(const CGPUMesh& mesh);

// One camera-facing sprite of the particle quad at the instance's world matrix, as the
// billboard and the thought bubble draw; nothing when that matrix holds a value that is
// not finite.
void DrawEffectSprite(const CRenderInstance& instance, const CMatrix& view, const CMatrix& projection,
                      std::int32_t texture, float width, float height);
