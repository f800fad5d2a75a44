#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/math/CMatrix.h"
#include "platform/gfx/GfxMesh.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/GfxVertexDeclaration.h"

#include <array>
#include <cstdint>

class CAnimatedRenderInstance;
class CGPUAnimatedMesh;
class CGPUMesh;
class CMatrix;
class CRenderInstance;
class CRenderer;
class CVideoManager;
struct PassCamera;
struct ShadowLight;

namespace plat::gfx {
class GfxEffect;
}

// Draws the 3D objects of the frame's four render lists: the opaque lists into the
// targets the frame binds (G-buffer, masks, normals, depth), with the frame's pass
// effect pair or each mesh's own effect, and the translucent lists lit over the
// finished image. Owns the vertex declarations of static and skinned meshes and the
// point-light sphere.
//
// An item is skipped when its mesh index names no mesh of the list's kind, when its
// mesh has no buffers, when it has no effect or when it is hidden.
class CMeshRenderer {
public:
  // Every object pass lights with one fixed light here.
  static constexpr float kLightPosition[3] = {2.0f, 35.0f, -5.0f};
  static constexpr std::uint32_t kStaticStride = 40;
  static constexpr std::uint32_t kSkinnedStride = 72;
  // The skinned passes hand each palette matrix as its four rows without their fourth
  // column.
  static constexpr std::uint32_t kPaletteFloats = 60 * 12;

  explicit CMeshRenderer(const CRenderer& renderer);

  // The skinned and static declarations, the basic and outline effects, the sphere and
  // the shadow-caster effects.
  bool Init();
  // Gives up the declarations and the sphere (at shutdown, before the device goes).
  void Shutdown();
  // The frame's passes, between its lists' collection and the settling of their moves:
  // a skinned item's palette is packed once for all of them.
  void BeginFrame();
  void EndFrame();

  // The pair the next object passes draw with when asked to.
  void SetPassEffects(std::int32_t staticEffect, std::int32_t skinnedEffect);
  // The static opaque list in list order; group 0 draws every outline group.
  void DrawStatic(bool usePassEffect, std::int32_t group);
  // The animated opaque list, sorted first.
  void DrawSkinned(bool usePassEffect, std::int32_t group);
  // The static translucent list, lit by the scene's ambience; an item whose owner is a
  // visual effect draws itself through it instead.
  void DrawStaticLit();
  // The animated translucent list, sorted first, with each mesh's own effect.
  void DrawSkinnedLit();

  // Clears both paraboloid maps of the renderer to white (the far end) and draws the
  // shadow casters of the opaque lists into them, as distances from `light` over the
  // camera's depth range. Nothing without the maps or a camera.
  void RenderShadowCasters(const ShadowLight& light) const;
  // Static casters go into the map of the hemisphere their origin lies in (along
  // world z from the light); skinned casters into both.
  void DrawStaticShadowCasters(const ShadowLight& light) const;
  void DrawSkinnedShadowCasters(const ShadowLight& light) const;

  plat::gfx::GfxVertexDeclaration* StaticDeclaration() const { return staticDeclaration_.Get(); }
  plat::gfx::GfxVertexDeclaration* SkinnedDeclaration() const { return skinnedDeclaration_.Get(); }
  // The point-light volume: radius 5, 10 slices, 10 stacks.
  plat::gfx::GfxMesh* Sphere() const { return sphere_.Get(); }
  std::int32_t ShadowEffect() const { return staticShadowEffect_; }
  std::int32_t SkinnedShadowEffect() const { return skinnedShadowEffect_; }

private:
  // The effect an item draws with, or null.
  plat::gfx::GfxEffect* ItemEffect(const CVideoManager& video, bool usePassEffect, std::int32_t passEffect,
                                   std::int32_t meshEffect) const;
  void SetCulling(const CRenderInstance& item) const;
  // The static mesh of an item, when it has something to draw.
  static const CGPUMesh* StaticMesh(const CVideoManager& video, const CRenderInstance& item);
  static const CGPUAnimatedMesh* SkinnedMesh(const CVideoManager& video, const CRenderInstance& item);
  void DrawStaticMesh(const CGPUMesh& mesh) const;
  void DrawSkinnedMesh(const CGPUAnimatedMesh& mesh) const;
  // Effect parameter handles for one pass over a list.
  class ParamCache;
  // Which of the skinned values a pass sets besides those every skinned pass sets.
  struct SkinnedValues {
    bool projection;     // "gProjection"
    bool view;           // "gView"
    bool worldTime;      // "worldTime"
    bool cameraPosition; // "gCameraPosition"
  };
  // What a skinned item's draws work out from its world matrix alone: the world it is
  // drawn with and that world's inverse transposed. Each pass of a frame (the shadow
  // maps, the G-buffer, the masks) drew the same items from the same worlds and worked
  // them out again; kept by the item's place in its list (which a frame's sorts leave
  // as it is), with the world they came from, they are worked out again only when that
  // world changes.
  struct SkinnedMatrices {
    CMatrix source;
    CMatrix world;
    CMatrix inverseTranspose;
    bool known = false;
  };
  using SkinnedMatrixCache = PoolVector<SkinnedMatrices>;
  // The matrices of `item`, found at `index` of `cache` when its world is the one they
  // came from; without room in the pool for the cache, worked out into `scratch`.
  static const SkinnedMatrices& MatricesFor(SkinnedMatrixCache& cache, std::size_t index,
                                            const CAnimatedRenderInstance& item, SkinnedMatrices& scratch);
  // A skinned item's palette as the effects take it: each matrix's rows without their
  // fourth column. Every pass of a frame (the G-buffer, the masks, each shadow map the
  // item falls in) packed the same palette again at its draw; packed once a frame into
  // the item's place, the draws hand the packed rows over as they stand. Good only while
  // the lists' count of moves stands where it was: every frame collects the records
  // anew, which counts as a move.
  struct PackedPalette {
    std::uint64_t moves = UINT64_MAX; // the lists' count of moves when it was packed
    std::array<float, kPaletteFloats> rows;
  };
  using PaletteCache = PoolVector<PackedPalette>;
  // The packed palette of `item` at `index` of `cache`; null outside a frame or without
  // room in the pool for the cache (the palette is then handed over as matrices).
  const float* PaletteFor(PaletteCache& cache, std::size_t index, const CAnimatedRenderInstance& item) const;
  // `extra` sets the pass's own values from the item's drawn world matrix, just before
  // they are committed. `packed` is the item's palette packed, or null.
  template <class Extra>
  void DrawSkinnedItem(const CVideoManager& video, const PassCamera& camera, plat::gfx::GfxEffect& effect,
                       const CAnimatedRenderInstance& item, const SkinnedMatrices& matrices,
                       const float* packed, const CGPUAnimatedMesh& mesh, const SkinnedValues& values,
                       ParamCache& params, Extra&& extra) const;
  // Binds paraboloid map `map` (0 front, 1 back) with its depth surface.
  bool BindShadowMap(std::size_t map) const;
  // Binds each map in turn and hands `perMap` the light's view for it and its
  // direction along z (1 front, -1 back); stops at a map that cannot be bound.
  template <class PerMap> void ForEachShadowMap(const ShadowLight& light, PerMap&& perMap) const;

  const CRenderer& renderer_;
  std::int32_t staticPassEffect_ = -1;
  std::int32_t skinnedPassEffect_ = -1;
  std::int32_t basicEffect_ = -1;
  std::int32_t outlineEffect_ = -1;
  std::int32_t staticShadowEffect_ = -1;
  std::int32_t skinnedShadowEffect_ = -1;
  plat::gfx::GfxRef<plat::gfx::GfxMesh> sphere_;
  plat::gfx::GfxRef<plat::gfx::GfxVertexDeclaration> skinnedDeclaration_;
  plat::gfx::GfxRef<plat::gfx::GfxVertexDeclaration> staticDeclaration_;
  // One for each skinned list, so that the opaque and translucent passes do not push
  // each other's matrices out.
  mutable SkinnedMatrixCache opaqueMatrices_;
  mutable SkinnedMatrixCache translucentMatrices_;
  mutable PaletteCache opaquePalettes_;
  mutable PaletteCache translucentPalettes_;
  // Between BeginFrame and EndFrame: outside a frame the lists may be written directly,
  // which their count of moves does not see.
  bool inFrame_ = false;
};
