#pragma once

#include "engine/effects/CEffectBase.h"

#include <cstdint>

// The textured square of a "decal" script, lying flat just above the floor at its
// render instance's position: over one cycle it grows or shrinks, turns about the
// vertical axis, rises or falls (or bobs on a sine), and may fade out at the end; a
// looped one shows again in its next cycle as it did before the fade. A cycle of no
// length is always at its end and never wraps.
class CFloorDecalEffect final : public CEffectBase {
public:
  // The height above the instance's position that keeps the square off the floor.
  static constexpr float kLift = 0.005f;

  CFloorDecalEffect() = default;

  void Update(float frameTime) override;
  void Render() override;
  void Load(std::string_view scriptPath) override;
  void CopyTo(IEffect& target) const override;

  // Half the side of the square, the turn about the vertical axis and the height above
  // the instance, as the last update left them.
  float Scale() const { return scale_; }
  float Rotation() const { return rotation_; }
  float Height() const { return height_; }
  float Elapsed() const { return elapsed_; }
  float Duration() const { return duration_; }
  bool Looped() const { return looped_; }
  std::int32_t Texture() const { return texture_; }
  // The square's world matrix: scaled, laid flat, turned, and placed at the instance's
  // position lifted by kLift and the height.
  CMatrix World();

private:
  float elapsed_ = 0.0f;
  float duration_ = 0.0f;
  float scale_ = 0.0f;
  float startScale_ = 0.0f;
  float endScale_ = 0.0f;
  float fadeLength_ = 0.0f;
  float startRotation_ = 0.0f;
  float endRotation_ = 0.0f;
  float startHeight_ = 0.0f;
  float endHeight_ = 0.0f;
  float bobSpeed_ = 0.0f;
  float height_ = 0.0f;
  float rotation_ = 0.0f;
  float bobPhase_ = 0.0f;
  bool sineHeight_ = false;
  bool fade_ = false;
  bool looped_ = false;
  std::int32_t texture_ = -1;
  // The fade of this cycle has set the instance's alpha, which was alphaBeforeFade_.
  bool faded_ = false;
  float alphaBeforeFade_ = 1.0f;
};
