/*
 * Turns a resource-table index into the device object to draw with, checking the entry's kind
 * before reading it as an effect or texture.
 */
#include "engine/render/EffectDraw.h"

#include "engine/render/CGPUShader.h"
#include "engine/render/CGPUTexture.h"
#include "engine/render/CVideoManager.h"

plat::gfx::GfxEffect* ResolveEffect(const CVideoManager& video, std::int32_t index) {
  const IVideoResource* resource = video.GetResource(index);
  if (resource == nullptr || resource->Kind() != VideoResourceKind::Effect) {
    return nullptr;
  }
  // static_cast checks nothing at run time, so the kind test above must come first.
  return static_cast<const CGPUShader*>(resource)->Effect();
}

plat::gfx::GfxTexture* ResolveTexture(const CVideoManager& video, std::int32_t index) {
  const IVideoResource* resource = video.GetResource(index);
  if (resource == nullptr || resource->Kind() != VideoResourceKind::Texture) {
    return nullptr;
  }
  return static_cast<const CGPUTexture*>(resource)->Texture();
}
