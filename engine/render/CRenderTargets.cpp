/*
 * Makes and releases the renderer's off-screen textures from one table. Create first lets go of
 * what it held, then walks the table, going on past a failed target so that the others still
 * exist, and at the end takes references to the back buffer and its depth surface. The first
 * failure of the run is kept for a single message box and turns the result to false.
 */
#include "engine/render/CRenderTargets.h"

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxResult.h"
#include "platform/system/MessageBox.h"

namespace {

using plat::gfx::Format;
using plat::gfx::GfxResult;

struct TargetSpec {
  RenderTargetId id;
  Format format;
  bool shadowMap; // S x S instead of the back buffer's size
};

constexpr TargetSpec kTargets[] = {
    {RenderTargetId::GBufferA, Format::A8R8G8B8, false},
    {RenderTargetId::GBufferB, Format::A8R8G8B8, false},
    {RenderTargetId::DepthTarget, Format::R32F, false},
    {RenderTargetId::OutlineMask2, Format::A8R8G8B8, false},
    {RenderTargetId::OutlineMask1, Format::A8R8G8B8, false},
    {RenderTargetId::OutlineMask3, Format::A8R8G8B8, false},
    {RenderTargetId::DepthTexture, Format::D24S8, false},
    {RenderTargetId::ShadowBuffer, Format::A8R8G8B8, false},
    {RenderTargetId::BlurBuffer, Format::A8R8G8B8, false},
    {RenderTargetId::ShadowDepth, Format::D24S8, false},
    {RenderTargetId::ShadowMap0, Format::R32F, true},
    {RenderTargetId::ShadowMap1, Format::R32F, true},
};
// Checks the number of rows; a row given twice with another left out would still pass, so each id
// must be listed once.
static_assert(std::size(kTargets) == CRenderTargets::kCount);

// Remembers the first failure of a batch of device calls.
class FirstFailure {
public:
  // The result is that of this call, not of the batch, so an earlier failure does not stop the
  // work on later targets.
  bool Note(GfxResult result) {
    if (plat::gfx::Failed(result) && plat::gfx::Succeeded(first_)) {
      first_ = result;
    }
    return plat::gfx::Succeeded(result);
  }
  bool Any() const { return plat::gfx::Failed(first_); }
  GfxResult First() const { return first_; }

private:
  GfxResult first_ = GfxResult::Ok;
};

} // namespace

// Quality 0 is answered apart because the shift by quality - 1 would then be negative; 3 gives 256
// << 2 = 1024.
std::uint32_t CRenderTargets::ShadowMapSize(std::uint8_t shadowQuality) {
  return shadowQuality == 0 ? 0 : 256u << (shadowQuality - 1);
}

bool CRenderTargets::Create(plat::gfx::GfxDevice& device, std::uint32_t width, std::uint32_t height,
                            std::uint8_t shadowQuality) {
  Release();
  FirstFailure failure;
  const std::uint32_t mapSize = ShadowMapSize(shadowQuality);
  for (const TargetSpec& spec : kTargets) {
    if (spec.shadowMap && mapSize == 0) {
      continue;
    }
    const std::uint32_t w = spec.shadowMap ? mapSize : width;
    const std::uint32_t h = spec.shadowMap ? mapSize : height;
    const std::uint32_t usage =
        spec.format == Format::D24S8 ? plat::gfx::kUsageDepthStencil : plat::gfx::kUsageRenderTarget;
    // The slot comes from the id, so the table's order need not follow the enum's.
    Target& target = targets_[static_cast<std::size_t>(spec.id)];
    if (failure.Note(device.CreateTexture(w, h, 1, usage, spec.format, plat::gfx::Pool::Default,
                                          target.texture.Out())) &&
        !failure.Note(target.texture->GetSurfaceLevel(0, target.surface.Out()))) {
      // A target without its surface cannot be bound: it counts as not made.
      target.texture.Reset();
    }
  }
  if (mapSize != 0) {
    for (auto& depth : shadowMapDepth_) {
      failure.Note(device.CreateDepthStencilSurface(mapSize, mapSize, Format::D24S8, true, depth.Out()));
    }
  }
  // Both come from the device's current bindings, so the back buffer has to be bound when this
  // runs.
  failure.Note(device.GetRenderTarget(0, backBuffer_.Out()));
  failure.Note(device.GetDepthStencilSurface(backBufferDepth_.Out()));
  if (failure.Any()) {
    plat::ShowMessageBox("D3D Error", plat::gfx::GfxResultText(failure.First()), plat::kMessageBoxOk);
  }
  return !failure.Any();
}

void CRenderTargets::Release() {
  for (Target& target : targets_) {
    target.surface.Reset();
    target.texture.Reset();
  }
  for (auto& depth : shadowMapDepth_) {
    depth.Reset();
  }
  backBuffer_.Reset();
  backBufferDepth_.Reset();
}
