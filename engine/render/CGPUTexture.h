#pragma once

#include "engine/render/IVideoResource.h"

namespace plat::gfx {
class GfxTexture;
}

// A texture file, in the default pool (so it is released and loaded again around a
// device reset). A file that cannot be read counts as loaded without a texture.
class CGPUTexture : public IVideoResource {
public:
  explicit CGPUTexture(IResourceContext& context);
  void Load() override;
  void Release() override;
  plat::gfx::GfxTexture* Texture() const;
};
