/*
 * Loads a picture file into a device texture, held in the base class's object_, and lets it go on
 * release. A load that fails reports nothing to its caller: the reason goes into a note about the
 * file.
 */
#include "engine/render/CGPUTexture.h"

#include "engine/base/FileNotice.h"
#include "engine/render/IResourceContext.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/TextureLoader.h"

CGPUTexture::CGPUTexture(IResourceContext& context) : IVideoResource(context, VideoResourceKind::Texture) {}

void CGPUTexture::Load() {
  plat::gfx::GfxTexture* texture = nullptr;
  // Without a device the file is not read and nothing is noted; the texture stays null.
  if (Context().Device() != nullptr) {
    // The two results with a message of their own are tested first, and Failed takes the failures
    // that remain.
    const plat::gfx::GfxResult result = plat::gfx::CreateTextureFromFileEx(
        Context().Device(), FileName(), plat::gfx::kSizeFromFile, plat::gfx::kSizeFromFile, 1, 0,
        plat::gfx::Format::Unknown, plat::gfx::Pool::Default, &texture);
    // The game draws on without the picture.
    if (result == plat::gfx::GfxResult::FileNotFound) {
      NoteUnusableFile(FileName(), MissingFileReason(FileName()) + "; drawn without this picture");
    } else if (result == plat::gfx::GfxResult::InvalidData) {
      NoteUnusableFile(FileName(), "not a PNG, JPG or TGA picture the game can read; drawn without it");
    } else if (plat::gfx::Failed(result)) {
      NoteUnusableFile(FileName(), DeviceRefusalReason(result) + "; drawn without this picture");
    }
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
