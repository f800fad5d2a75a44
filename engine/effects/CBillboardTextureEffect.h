#pragma once

#include "engine/effects/CEffectBase.h"

#include <cstdint>

// One texture as a camera-facing sprite of a fixed size ("billboard" scripts): the
// laser pointer's target points. It never ends by itself.
class CBillboardTextureEffect final : public CEffectBase {
public:
  CBillboardTextureEffect() = default;

  void Update(float) override {}
  void Render() override;
  void Load(std::string_view scriptPath) override;
  void CopyTo(IEffect& target) const override;

  std::int32_t Texture() const { return texture_; }
  float Width() const { return width_; }
  float Height() const { return height_; }

private:
  std::int32_t texture_ = -1;
  float width_ = 3.0f;
  float height_ = 3.0f;
};
