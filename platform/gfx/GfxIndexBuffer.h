#pragma once

#include "platform/gfx/GfxResource.h"
#include "platform/gfx/GfxResult.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>

namespace plat::gfx {

class GfxIndexBuffer : public GfxResource {
public:
  // Gives write access to `size` bytes from `offset` (size 0: to the end). A buffer is
  // locked once at a time; the range must lie inside it.
  virtual GfxResult Lock(std::uint32_t offset, std::uint32_t size, void** data) = 0;
  virtual GfxResult Unlock() = 0;
  virtual BufferDesc GetDesc() const = 0;

protected:
  using GfxResource::GfxResource;
};

} // namespace plat::gfx
