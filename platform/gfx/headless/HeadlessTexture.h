#pragma once

#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/headless/HeadlessResource.h"

#include <span>
#include <vector>

namespace plat::gfx {

class HeadlessSurface;

// A one-level texture. Pixels are kept when it was made from data (a loaded file);
// what is drawn into a render target is not simulated.
class HeadlessTexture final : public GfxTexture, public HeadlessResource {
public:
  HeadlessTexture(HeadlessDevice* owner, const SurfaceDesc& desc, std::string label,
                  std::vector<std::uint32_t> pixels);

  GfxDevice* GetDevice() const override;
  std::uint32_t GetLevelCount() const override { return 1; }
  GfxResult GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const override;
  GfxResult GetSurfaceLevel(std::uint32_t level, GfxSurface** surface) override;
  std::uint32_t References() const override { return RefCount(); }
  void Orphan() override;

  const SurfaceDesc& Desc() const { return desc_; }
  HeadlessSurface* Level0() const { return surface_; }
  // Row by row from the top, 32-bit words of the texture's format; empty when the
  // texture was not made from data.
  std::span<const std::uint32_t> Pixels() const { return pixels_; }

private:
  ~HeadlessTexture() override;

  SurfaceDesc desc_;
  std::vector<std::uint32_t> pixels_;
  HeadlessSurface* surface_ = nullptr;
};

} // namespace plat::gfx
