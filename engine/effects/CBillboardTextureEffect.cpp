/*
 * Turns a billboard script into a size and a texture index, hands those to copies, and draws them
 * through the render instance and the matrices stored by the base class.
 */
#include "engine/effects/CBillboardTextureEffect.h"

#include "engine/base/GameServices.h"
#include "engine/effects/CEffectScript.h"
#include "engine/effects/EffectDrawing.h"
#include "engine/render/CVideoManager.h"

void CBillboardTextureEffect::Load(std::string_view scriptPath) {
  const CEffectScript script(scriptPath);
  // A script of another type leaves the member defaults, size 3 by 3 and texture -1; a matching
  // script without a size gives 1 by 1.
  if (!script.CheckType("billboard")) {
    return;
  }
  width_ = static_cast<float>(script.Int(CEffectScript::kProperties, "Width", 1));
  height_ = static_cast<float>(script.Int(CEffectScript::kProperties, "Height", 1));
  texture_ = GameServices::Video().LoadTexture(script.String("BILLBOARD", "Texture"));
}

void CBillboardTextureEffect::CopyTo(IEffect& target) const {
  if (auto* const to = dynamic_cast<CBillboardTextureEffect*>(&target); to != nullptr && to != this) {
    to->height_ = height_;
    to->width_ = width_;
    to->texture_ = texture_;
  }
}

void CBillboardTextureEffect::Render() {
  if (const CRenderInstance* const instance = GetRenderInstance()) {
    DrawEffectSprite(*instance, view_, projection_, texture_, width_, height_);
  }
}
