#pragma once

#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/headless/HeadlessResource.h"

namespace plat::gfx {

class HeadlessTexture;

// A surface of its own (the back buffer, a depth-stencil surface), or the level of a
// texture, whose references it counts on the texture.
class HeadlessSurface final : public GfxSurface, public HeadlessResource {
public:
  HeadlessSurface(HeadlessDevice* owner, const SurfaceDesc& desc, std::string label);
  HeadlessSurface(HeadlessTexture* texture, HeadlessDevice* owner, const SurfaceDesc& desc,
                  std::string label);

  GfxDevice* GetDevice() const override;
  SurfaceDesc GetDesc() const override { return desc_; }
  std::uint32_t References() const override { return RefCount(); }

  // The texture this surface is a level of, or null.
  HeadlessTexture* Texture() const { return texture_; }

private:
  friend class HeadlessTexture;
  ~HeadlessSurface() override = default;

  HeadlessTexture* texture_ = nullptr;
  SurfaceDesc desc_;
};

} // namespace plat::gfx
