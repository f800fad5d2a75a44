/*
 * Writes drawing state straight to the device passed in: blend factors, depth switches, targets,
 * and single states that a scope object later puts back.
 */
#include "engine/render/FrameRenderStates.h"

#include "platform/gfx/GfxDevice.h"

void SetFrameRenderStates(plat::gfx::GfxDevice& device) {
  using plat::gfx::Blend;
  using plat::gfx::RenderState;
  SetBlend(device, Blend::SrcAlpha, Blend::InvSrcAlpha);
  device.SetRenderState(RenderState::AlphaBlendEnable, 1);
  device.SetRenderState(RenderState::ZWriteEnable, 1);
  device.SetRenderState(RenderState::ZEnable, 1);
}

void SetBlend(plat::gfx::GfxDevice& device, plat::gfx::Blend source, plat::gfx::Blend destination) {
  device.SetRenderState(plat::gfx::RenderState::SrcBlend, plat::gfx::RenderValue(source));
  device.SetRenderState(plat::gfx::RenderState::DestBlend, plat::gfx::RenderValue(destination));
}

bool BindTargets(plat::gfx::GfxDevice& device, plat::gfx::GfxSurface* target0, plat::gfx::GfxSurface* target1,
                 plat::gfx::GfxSurface* target2, plat::gfx::GfxSurface* depth) {
  // Tested before any device call, so a refusal leaves the earlier bindings as they were; the
  // other three are passed on even when null.
  if (target0 == nullptr) {
    return false;
  }
  device.SetRenderTarget(0, target0);
  device.SetRenderTarget(1, target1);
  device.SetRenderTarget(2, target2);
  device.SetDepthStencilSurface(depth);
  return true;
}

ScopedRenderState::ScopedRenderState(plat::gfx::GfxDevice& device, plat::gfx::RenderState state,
                                     std::uint32_t value)
    : device_(device), state_(state) {
  // The old value must be read before the new one is written, or the destructor would restore the
  // scope's own value.
  device_.GetRenderState(state_, &before_);
  device_.SetRenderState(state_, value);
}

ScopedRenderState::~ScopedRenderState() {
  device_.SetRenderState(state_, before_);
}
