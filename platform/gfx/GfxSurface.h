#pragma once

#include "platform/gfx/GfxResource.h"
#include "platform/gfx/GfxTypes.h"

namespace plat::gfx {

// A 2D image the device draws into or tests depth against: the back buffer, the
// depth-stencil buffer, or one level of a texture (which counts its references on
// that texture).
class GfxSurface : public GfxResource {
public:
  virtual SurfaceDesc GetDesc() const = 0;

protected:
  using GfxResource::GfxResource;
};

} // namespace plat::gfx
