#pragma once

#include "platform/gfx/GfxResource.h"
#include "platform/gfx/GfxTypes.h"

#include <span>

namespace plat::gfx {

// The layout of the vertices the next draws read.
class GfxVertexDeclaration : public GfxResource {
public:
  virtual std::span<const VertexElement> GetElements() const = 0;

protected:
  using GfxResource::GfxResource;
};

} // namespace plat::gfx
