/*
 * Resolves meshes and effects from their indices, sets the effect parameters the sprites and
 * meshes share, and issues the indexed draws. The usual path is to resolve a pair of mesh and
 * effect, set parameters on the effect, then draw the mesh, as DrawEffectSprite does from start to
 * end. The renderer, and through it the device, is looked up in the effect library at each call;
 * EffectQuadDraws instead keeps the device and declaration it found when constructed.
 */
#include "engine/effects/EffectDrawing.h"

#include "engine/base/GameServices.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/EffectVertex.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/CMeshRenderer.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/EffectDraw.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/gfx/GfxMath.h"

namespace {

using plat::gfx::GfxEffect;

// The Kind test has to come before the cast, since static_cast checks nothing at run time. A mesh
// lacking either buffer counts as no mesh, so callers can bind both without further tests.
const CGPUMesh* MeshWithBuffers(const CVideoManager& video, std::int32_t index) {
  const IVideoResource* const resource = video.GetResource(index);
  if (resource == nullptr || resource->Kind() != VideoResourceKind::Mesh) {
    return nullptr;
  }
  const auto* const mesh = static_cast<const CGPUMesh*>(resource);
  if (mesh->vertexBuffer.Get() == nullptr || mesh->indexBuffer.Get() == nullptr) {
    return nullptr;
  }
  return mesh;
}

// Null as long as the library has no renderer; the draw helpers then do nothing.
plat::gfx::GfxDevice* Device() {
  const CRenderer* const renderer = CEffectLibrary::GetInstance().Renderer();
  return renderer != nullptr ? renderer->Device() : nullptr;
}

void DrawIndexedOn(plat::gfx::GfxDevice& device, plat::gfx::GfxVertexDeclaration* declaration,
                   const CGPUMesh& mesh, std::uint32_t stride) {
  device.SetVertexDeclaration(declaration);
  device.SetStreamSource(0, mesh.vertexBuffer.Get(), 0, stride);
  device.SetIndices(mesh.indexBuffer.Get());
  // Vertices and indices are both read from the start of their buffers, so one call covers the
  // whole mesh.
  device.DrawIndexedPrimitive(plat::gfx::PrimitiveType::TriangleList, 0, 0, mesh.vertexCount, 0,
                              mesh.triangleCount);
}

void DrawIndexed(plat::gfx::GfxVertexDeclaration* declaration, const CGPUMesh& mesh, std::uint32_t stride) {
  plat::gfx::GfxDevice* const device = Device();
  if (device == nullptr) {
    return;
  }
  DrawIndexedOn(*device, declaration, mesh, stride);
}

} // namespace

EffectMeshDraw ResolveQuadDraw(const CRenderInstance& instance) {
  if (!instance.visible || CEffectLibrary::GetInstance().Renderer() == nullptr) {
    return {};
  }
  const CVideoManager& video = GameServices::Video();
  const CGPUMesh* const quad = MeshWithBuffers(video, instance.meshIndex);
  // The quad's own shader index is read next, so a missing quad has to return first.
  if (quad == nullptr) {
    return {};
  }
  return {quad, ResolveEffect(video, quad->shaderIndex)};
}

EffectMeshDraw ResolveMeshDraw(std::int32_t meshIndex, std::int32_t shaderIndex) {
  if (CEffectLibrary::GetInstance().Renderer() == nullptr) {
    return {};
  }
  const CVideoManager& video = GameServices::Video();
  // The two lookups are independent, so the pair can come back half filled. Test it as a bool,
  // which demands both halves, before using either pointer.
  return {MeshWithBuffers(video, meshIndex), ResolveEffect(video, shaderIndex)};
}

void SetEffectGamma(GfxEffect& effect) {
  if (const CRenderer* const renderer = CEffectLibrary::GetInstance().Renderer()) {
    effect.SetFloat("gamma", renderer->Brightness());
  }
}

void SetEffectSaturation(GfxEffect& effect) {
  if (const CRenderer* const renderer = CEffectLibrary::GetInstance().Renderer()) {
    effect.SetFloat("saturation", renderer->Saturation());
  }
}

void SetEffectTexture(GfxEffect& effect, std::int32_t texture) {
  if (texture != -1) {
    effect.SetTexture("rur1", ResolveTexture(GameServices::Video(), texture));
  }
}

// Hands over the raw bytes of the colour, so the parameter called name must have the same layout
// as RenderColor.
void SetEffectColor(GfxEffect& effect, const char* name, const RenderColor& color) {
  effect.SetValue(name, &color, sizeof color);
}

void SetBillboardCamera(GfxEffect& effect, const CMatrix& view, const CMatrix& projection) {
  static constexpr float kAllowedTurn[3] = {0.0f, 1.0f, 0.0f};
  const float camera[3] = {view.m[3][0], view.m[3][1], view.m[3][2]};
  // The scale stays identity because a sprite gets its size elsewhere: DrawEffectSprite passes it
  // as gWidth and gHeight.
  CMatrix scale;
  scale.SetIdentity();
  effect.SetMatrix("xView", view);
  effect.SetMatrix("xProjection", projection);
  effect.SetValue("xCamPos", camera, sizeof camera);
  effect.SetValue("xAllowedRotDir", kAllowedTurn, sizeof kAllowedTurn);
  effect.SetMatrix("xScale", scale);
}

// Sets everything for a single sprite. For several sprites under one camera, SetBillboardCamera is
// enough once, with only xWorld changing for each.
void SetBillboardPlacement(GfxEffect& effect, const CMatrix& view, const CMatrix& projection,
                           const CMatrix& world) {
  SetBillboardCamera(effect, view, projection);
  effect.SetMatrix("xWorld", world);
}

CMatrix ViewAxisRotation(const CMatrix& view, float angle) {
  CMatrix out;
  // With row vectors, the third column of a view matrix's rotation is the camera's viewing
  // direction in world space, so the turn spins a sprite in the plane of the screen.
  const plat::gfx::Vec3 axis{view.m[0][2], view.m[1][2], view.m[2][2]};
  plat::gfx::MatrixRotationAxis(&out, axis, angle);
  return out;
}

ViewAxisTurns::ViewAxisTurns(const CMatrix& view) {
  // Turn uses the axis as stored, so it has to be brought to unit length here.
  plat::gfx::Vec3Normalize(&axis_, {view.m[0][2], view.m[1][2], view.m[2][2]});
}

CMatrix ViewAxisTurns::Turn(float angle) const {
  CMatrix out;
  plat::gfx::MatrixRotationUnitAxis(&out, axis_, angle);
  return out;
}

void DrawEffectQuad(const CGPUMesh& quad) {
  DrawIndexed(CEffectLibrary::GetInstance().Declaration(), quad, kEffectVertexStride);
}

void DrawEffectMesh(const CGPUMesh& mesh) {
  // The renderer is tested here because the declaration is taken from it, before DrawIndexed gets
  // to test the device.
  const CRenderer* const renderer = CEffectLibrary::GetInstance().Renderer();
  if (renderer != nullptr) {
    DrawIndexed(renderer->Mesh().StaticDeclaration(), mesh, CMeshRenderer::kStaticStride);
  }
}

void DrawEffectSprite(const CRenderInstance& instance, const CMatrix& view, const CMatrix& projection,
                      std::int32_t texture, float width, float height) {
  // A sprite placed or turned by numbers that are none has no spot on the screen.
  if (!instance.world.IsFinite()) {
    return;
  }
  const EffectMeshDraw draw = ResolveQuadDraw(instance);
  if (!draw) {
    return;
  }
  // The lambda captures by reference and uses draw and the arguments, so it relies on running
  // before this function returns.
  DrawWithEffect(*draw.effect, "Basic", [&] {
    SetBillboardPlacement(*draw.effect, view, projection, instance.world);
    SetEffectGamma(*draw.effect);
    // A texture of -1 sets nothing here, so a caller that must not show the effect's previous
    // picture has to filter it out first, as the thought bubble does.
    SetEffectTexture(*draw.effect, texture);
    SetEffectColor(*draw.effect, "gDiffuseMtrl", instance.diffuse);
    SetEffectColor(*draw.effect, "gAmbientMtrl", instance.ambient);
    draw.effect->SetFloat("gWidth", width);
    draw.effect->SetFloat("gHeight", height);
    SetEffectSaturation(*draw.effect);
    // Comes after the last parameter and before the draw, so that the draw sees all the values set
    // above.
    draw.effect->CommitChanges();
    DrawEffectQuad(*draw.mesh);
  });
}

// Construct it after the library has its renderer: the device is not looked up again, and an
// object made too early draws nothing for its whole life.
EffectQuadDraws::EffectQuadDraws()
    : device_(Device()), declaration_(CEffectLibrary::GetInstance().Declaration()) {}

bool EffectQuadDraws::Bind(const CGPUMesh& quad) {
  if (device_ == nullptr) {
    return false;
  }
  device_->SetVertexDeclaration(declaration_);
  device_->SetStreamSource(0, quad.vertexBuffer.Get(), 0, kEffectVertexStride);
  device_->SetIndices(quad.indexBuffer.Get());
  // Remembered by address, so the next Draw of the same quad skips the binding. It is set only
  // with a device present; without one it stays null, every Draw comes back here, and the null
  // device is never used.
  bound_ = &quad;
  return true;
}
