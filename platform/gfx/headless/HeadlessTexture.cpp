/*
 * Implements a texture that owns the surface of its single level and describes both with the same
 * SurfaceDesc. Lookups accept level 0 alone and fail once the texture is orphaned.
 */
#include "platform/gfx/headless/HeadlessTexture.h"

#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessSurface.h"

#include <utility>

namespace plat::gfx {

HeadlessTexture::HeadlessTexture(HeadlessDevice* owner, const SurfaceDesc& desc, std::string label,
                                 std::vector<std::uint32_t> pixels)
    : HeadlessResource(owner, desc.pool, label, true), desc_(desc), pixels_(std::move(pixels)) {
  // The base took a copy of the label, so it can be moved from here.
  surface_ = new HeadlessSurface(this, owner, desc, std::move(label));
}

HeadlessTexture::~HeadlessTexture() {
  // Deleted, not released: the level's references are counted on the texture.
  delete surface_;
}

GfxDevice* HeadlessTexture::GetDevice() const {
  return Owner();
}

GfxResult HeadlessTexture::GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const {
  if (Owner() == nullptr || level != 0 || desc == nullptr) {
    return GfxResult::InvalidCall;
  }
  *desc = desc_;
  return GfxResult::Ok;
}

GfxResult HeadlessTexture::GetSurfaceLevel(std::uint32_t level, GfxSurface** surface) {
  if (surface == nullptr) {
    return GfxResult::InvalidCall;
  }
  *surface = nullptr;
  if (Owner() == nullptr || level != 0) {
    return GfxResult::InvalidCall;
  }
  // Counted on the texture, so a held level keeps the texture alive too.
  surface_->AddRef();
  *surface = surface_;
  return GfxResult::Ok;
}

void HeadlessTexture::Orphan() {
  HeadlessResource::Orphan();
  // The device does not track the level, which would otherwise keep a stale owner.
  surface_->Orphan();
}

} // namespace plat::gfx
