#include "engine/render/CGPUTexture.h"

#include "engine/render/CVideoManager.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/TextureLoader.h"

CGPUTexture::CGPUTexture(CVideoManager& manager) : IVideoResource(manager, VideoResourceKind::Texture) {}

void CGPUTexture::Load() {
  plat::gfx::GfxTexture* texture = nullptr;
  if (Manager().Device() != nullptr) {
    plat::gfx::CreateTextureFromFileEx(Manager().Device(), FileName(), plat::gfx::kSizeFromFile,
                                       plat::gfx::kSizeFromFile, 1, 0, plat::gfx::Format::Unknown,
                                       plat::gfx::Pool::Default, &texture);
  }
  object_ = plat::gfx::GfxRef<plat::gfx::GfxObject>::Adopt(texture);
  loaded = true;
}

void CGPUTexture::Release() {
  loaded = false;
  object_.Reset();
}

plat::gfx::GfxTexture* CGPUTexture::Texture() const {
  return static_cast<plat::gfx::GfxTexture*>(Object());
}
