#pragma once

#include "engine/core/IListener.h"
#include "game/actors/IPowerUp.h"

// The energy drink: one for the whole run. While it is active the hero walks faster and
// glows. Its model is shown in the hero's hand while the hero drinks.
//
// This body keeps the drink's switch and its time; the model and the wearing-off event
// come with the items.
class CEnergyDrink final : public IPowerUp, public IListener {
public:
  static constexpr float kDuration = 10.0f;

  static CEnergyDrink& GetInstance();

  // A render instance of its own (the hero places and hides it); inactive.
  bool Init() override;
  void Toggle() override { active_ = !active_; }
  // On: active for the full time; off: inactive.
  void SetActive(bool on) override;
  void RemoveFromRenderList() override {}
  // Counts the time down while active and switches off when it has run out.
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
