#pragma once

#include "flow/menus/CMenuSprite.h"

#include <cstdint>

// A full-screen logo of the splash sequence: it posts its sound on its first update,
// fades in over one second, holds for three, fades out over one, and from then on posts
// game event 0 on every update until its owner stops updating it. It always fills the
// back buffer.
class CFadingLogo : public CMenuSprite {
public:
  static constexpr float kHoldDuration = 3.0f;

  void Update(float frameTime) override;
  void Render() override {}

  std::uint8_t Phase() const { return phase_; }
  float HoldElapsed() const { return holdElapsed_; }

protected:
  // `soundIndex`: the entry of the sound manager's event table posted once.
  CFadingLogo(const char* texture, float height, std::int32_t soundIndex);

private:
  const std::int32_t soundIndex_;
  std::uint8_t phase_ = 0;
  std::uint8_t soundPosted_ = 0;
  float holdElapsed_ = 0.0f;
  float holdDuration_ = kHoldDuration;
};
