/*
 * Builds the two kinds of surface, which differ in whether the device tracks them and where their
 * references are counted.
 */
#include "platform/gfx/headless/HeadlessSurface.h"

#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessTexture.h"

#include <utility>

namespace plat::gfx {

HeadlessSurface::HeadlessSurface(HeadlessDevice* owner, const SurfaceDesc& desc, std::string label)
    : HeadlessResource(owner, desc.pool, std::move(label), true), desc_(desc) {}

// Untracked: the texture is in the device's table and passes Orphan() on to this surface.
HeadlessSurface::HeadlessSurface(HeadlessTexture* texture, HeadlessDevice* owner, const SurfaceDesc& desc,
                                 std::string label)
    : GfxSurface(static_cast<GfxObject*>(static_cast<GfxTexture*>(texture))),
      HeadlessResource(owner, desc.pool, std::move(label), false), texture_(texture), desc_(desc) {}

// Null once the surface has been orphaned.
GfxDevice* HeadlessSurface::GetDevice() const {
  return Owner();
}

} // namespace plat::gfx
