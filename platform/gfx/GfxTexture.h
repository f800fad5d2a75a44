#pragma once

#include "platform/gfx/GfxResource.h"
#include "platform/gfx/GfxResult.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>

namespace plat::gfx {

class GfxSurface;

class GfxTexture : public GfxResource {
public:
  virtual std::uint32_t GetLevelCount() const = 0;
  virtual GfxResult GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const = 0;
  // The surface of one level, with a reference for the caller.
  virtual GfxResult GetSurfaceLevel(std::uint32_t level, GfxSurface** surface) = 0;

protected:
  using GfxResource::GfxResource;
};

} // namespace plat::gfx
