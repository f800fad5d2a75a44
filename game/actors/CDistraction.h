#pragma once

#include "game/actors/IRetireeDistraction.h"
#include "game/level/CLevelObject.h"

#include <cstdint>

// A placed object that draws retirees away from their path: every retiree whose body
// meets its attraction body turns to it, and one drawn by another distraction switches
// only to a higher priority. Kinds 0 to 3 are placed in the level and play a looping
// sound from where they stand; kind 4 is the slot machine.
class CDistraction : public CLevelObject, public IRetireeDistraction {
public:
  // The attraction body reaches this far above the distraction.
  static constexpr float kHeight = 40.0f;
  // A retiree that touches this much around the distraction has reached it.
  static constexpr float kReachRadius = 20.0f;
  static constexpr float kKeyColor = 0.76537f;

  struct KindValues {
    float strength = 0.0f;
    std::int32_t priority = 0;
    float radius = 0.0f;
    // The sound manager's entry of the looping sound, -1 for none.
    std::int32_t loopEntry = -1;
    // The event posted when it goes, 0 for none.
    std::uint32_t stopEvent = 0;
  };
  static KindValues ValuesOf(std::int32_t kind);

  // A sound object of its own; the kind's values, and the looping sound of kinds 0 to
  // 2 started.
  explicit CDistraction(std::int32_t kind);
  // Every retiree drawn to it forgets it first; then the kind's stop event and the
  // sound object goes.
  ~CDistraction() override;

  // Drawn in the third outline group with its key colour; its sound placed where it
  // stands.
  void Update(float frameTime) override;

  std::int32_t DistractionKind() const override { return kind_; }
  std::int32_t Priority() const override { return priority_; }
  bool IsActive() const override { return true; }
  float Duration() const override { return 0.0f; }
  // From its position up by 40, with the attraction radius.
  void GetAttractionBody(Capsule& out) const override;
  void GetReachBody(Capsule& out) const override;

  float AttractionRadius() const { return radius_; }
  float Strength() const { return strength_; }

protected:
  void SetValues(float strength, std::int32_t priority, float radius);

private:
  void Body(float radius, Capsule& out) const;

  float radius_ = 0.0f;
  float strength_ = 0.0f;
  std::int32_t kind_ = 0;
  std::int32_t priority_ = 0;
};
