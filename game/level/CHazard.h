#pragma once

#include "game/level/CLevelObject.h"
#include "game/level/Capsule.h"

#include <cstdint>

// A spot of the level that retirees must not walk into: kind 0 stuns them, kind 1
// shocks them (and hums while it stands). It sounds from where it stands and is
// outlined in the first outline colour.
class CHazard : public CLevelObject {
public:
  static constexpr float kRadius = 5.0f;
  // The capsule reaches this far above the hazard.
  static constexpr float kHeight = 40.0f;
  static constexpr float kKeyColor = 0.3603f;
  // The event the shocking kind posts when it is made.
  static constexpr std::int32_t kHumEvent = 78;

  // Registers a sound object of its own; kinds 0 to 2 have radius 5, any other none.
  explicit CHazard(std::int32_t kind);
  // Takes its sound object off the sound engine's registry.
  ~CHazard() override;

  // Outline group 1 with its key colour, and its sound placed where it stands.
  void Update(float frameTime) override;

  // From the translation of its render instance (the origin without one) up by 40.
  void GetCapsule(Capsule& out);

  std::int32_t Kind() const { return kind_; }
  float Radius() const { return radius_; }

private:
  std::int32_t kind_ = 0;
  float radius_ = 0.0f;
};
