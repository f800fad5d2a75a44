#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>

namespace plat::gfx {
class GfxDevice;
class GfxSurface;
} // namespace plat::gfx

// The states every pass starts from: alpha blending (source alpha over inverse source
// alpha) with depth test and depth writes on. Set at start-up and again after every
// reset, which returns the device to its defaults.
void SetFrameRenderStates(plat::gfx::GfxDevice& device);

// The source and destination blend factors.
void SetBlend(plat::gfx::GfxDevice& device, plat::gfx::Blend source, plat::gfx::Blend destination);

// Targets 0 to 2 and the depth surface; nothing is bound (false) without target 0.
bool BindTargets(plat::gfx::GfxDevice& device, plat::gfx::GfxSurface* target0, plat::gfx::GfxSurface* target1,
                 plat::gfx::GfxSurface* target2, plat::gfx::GfxSurface* depth);

// A render state set for one scope; the value it had comes back at the scope's end.
class ScopedRenderState {
public:
  ScopedRenderState(plat::gfx::GfxDevice& device, plat::gfx::RenderState state, std::uint32_t value);
  ~ScopedRenderState();
  ScopedRenderState(const ScopedRenderState&) = delete;
  ScopedRenderState& operator=(const ScopedRenderState&) = delete;

private:
  plat::gfx::GfxDevice& device_;
  plat::gfx::RenderState state_;
  std::uint32_t before_ = 0;
};
