#pragma once

#include "platform/gfx/GfxRef.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace plat::gfx {
class GfxDevice;
}

// The renderer's off-screen targets, each a one-level texture with its surface.
enum class RenderTargetId : std::uint8_t {
  GBufferA,     // G-buffer slot 2
  GBufferB,     // G-buffer slot 1
  DepthTarget,  // G-buffer slot 0 (R32F)
  OutlineMask2, // the outline groups' masks
  OutlineMask1,
  OutlineMask3,
  DepthTexture, // D24S8; made and released with the others, bound by no pass
  ShadowBuffer, // what the shadows darken the image by
  BlurBuffer,   // the blur's second buffer: a pass never samples its own target
  ShadowDepth,  // D24S8 depth for the shadow and blur buffers
  ShadowMap0,   // the two paraboloid maps (R32F, S x S)
  ShadowMap1,
  Count
};

// The render targets and the device's own back buffer and depth surface, all released
// before a device reset and made anew after it. Every screen target has the back
// buffer's size; the shadow maps and their depth surfaces are S x S, S = 256, 512 or
// 1024 for shadow qualities 1 to 3, and not made at quality 0.
class CRenderTargets {
public:
  static constexpr std::size_t kCount = static_cast<std::size_t>(RenderTargetId::Count);

  // 0 at quality 0.
  static std::uint32_t ShadowMapSize(std::uint8_t shadowQuality);

  // A target that cannot be made stays null; the first failure shows one "D3D Error"
  // box. Returns false when anything failed.
  bool Create(plat::gfx::GfxDevice& device, std::uint32_t width, std::uint32_t height,
              std::uint8_t shadowQuality);
  void Release();

  // Null when not made.
  plat::gfx::GfxTexture* Texture(RenderTargetId id) const { return At(id).texture.Get(); }
  plat::gfx::GfxSurface* Surface(RenderTargetId id) const { return At(id).surface.Get(); }
  plat::gfx::GfxSurface* ShadowMapDepth(std::size_t map) const { return shadowMapDepth_[map].Get(); }
  plat::gfx::GfxSurface* BackBuffer() const { return backBuffer_.Get(); }
  plat::gfx::GfxSurface* BackBufferDepth() const { return backBufferDepth_.Get(); }

private:
  struct Target {
    plat::gfx::GfxRef<plat::gfx::GfxTexture> texture;
    plat::gfx::GfxRef<plat::gfx::GfxSurface> surface;
  };
  const Target& At(RenderTargetId id) const { return targets_[static_cast<std::size_t>(id)]; }

  std::array<Target, kCount> targets_;
  std::array<plat::gfx::GfxRef<plat::gfx::GfxSurface>, 2> shadowMapDepth_;
  plat::gfx::GfxRef<plat::gfx::GfxSurface> backBuffer_;
  plat::gfx::GfxRef<plat::gfx::GfxSurface> backBufferDepth_;
};
