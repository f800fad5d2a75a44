#include "engine/render/CGPUShader.h"

#include "engine/base/FileNotice.h"
#include "engine/render/IResourceContext.h"
#include "platform/gfx/EffectLoader.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/system/MessageBox.h"

#include <string>

CGPUShader::CGPUShader(IResourceContext& context) : IVideoResource(context, VideoResourceKind::Effect) {}

void CGPUShader::Load() {
  std::string errors;
  plat::gfx::GfxEffect* effect = nullptr;
  plat::gfx::GfxResult result = plat::gfx::GfxResult::Ok;
  if (Context().Device() != nullptr) {
    result = plat::gfx::CreateEffectFromFile(Context().Device(), FileName(), &effect, &errors);
  }
  object_ = plat::gfx::GfxRef<plat::gfx::GfxObject>::Adopt(effect);
  if (!errors.empty()) {
    plat::ShowMessageBox("D3D Error", errors, plat::kMessageBoxOk);
  } else if (result == plat::gfx::GfxResult::FileNotFound) {
    // Nothing for the box to show: the passes that use it are left out of the frame.
    NoteUnusableFile(FileName(), MissingFileReason(FileName()) + "; what it draws is left out");
  } else if (plat::gfx::Failed(result)) {
    // A file that reads well but that the device refuses (out of graphics memory): the
    // passes that use it go without it, as for a missing file.
    NoteUnusableFile(FileName(), DeviceRefusalReason(result) + "; what it draws is left out");
  }
  loaded = true;
}

void CGPUShader::Release() {
  loaded = false;
  object_.Reset();
}

plat::gfx::GfxEffect* CGPUShader::Effect() const {
  return static_cast<plat::gfx::GfxEffect*>(Object());
}
