#include "engine/render/CGPUShader.h"

#include "engine/render/IResourceContext.h"
#include "platform/gfx/EffectLoader.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/system/MessageBox.h"

#include <string>

CGPUShader::CGPUShader(IResourceContext& context) : IVideoResource(context, VideoResourceKind::Effect) {}

void CGPUShader::Load() {
  std::string errors;
  plat::gfx::GfxEffect* effect = nullptr;
  if (Context().Device() != nullptr) {
    plat::gfx::CreateEffectFromFile(Context().Device(), FileName(), &effect, &errors);
  }
  object_ = plat::gfx::GfxRef<plat::gfx::GfxObject>::Adopt(effect);
  if (!errors.empty()) {
    plat::ShowMessageBox("D3D Error", errors, plat::kMessageBoxOk);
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
