#pragma once

#include "engine/core/IListener.h"
#include "game/actors/IPowerUp.h"

// The energy drink: one for the whole run. While it is active the hero walks faster and
// glows. Its model is shown in the hero's hand while the hero drinks.
class CEnergyDrink final : public IPowerUp, public IListener {
public:
  static constexpr float kDuration = 10.0f;
  // Posted (data 0) when the drink wears off.
  static constexpr std::int32_t kWornOffEvent = 29;
  static constexpr const char* kMesh = "../resources/meshes/EnergyDrinkPowerUp.meb";

  static CEnergyDrink& GetInstance();

  // Its model in a render instance of its own, entered in the render map once loaded;
  // inactive.
  bool Init() override;
  void Toggle() override { active_ = !active_; }
  // On takes effect for the full time when the hero of the state on top had a drink
  // before it started drinking this one; anything else switches the drink off.
  void SetActive(bool on) override;
  void RemoveFromRenderList() override;
  // Counts the time down while active and posts the wearing-off once; then turns the
  // hand matrix the hero set into the can's place.
  void Update(float frameTime) override;
  void Render() override {}
  void HandleEvent(const GameEvent& /*event*/) override {}

  bool IsActive() const { return active_; }
  float TimeLeft() const { return timeLeft_; }

private:
  CEnergyDrink() = default;

  bool active_ = false;
  float timeLeft_ = 0.0f;
};
