#pragma once

#include "flow/hud/CHUD.h"
#include "flow/hud/IHudTransitions.h"

// The game's HUD (CHUD) as the win screen plays its cut-scene: its logo transition and
// its rotating transition layers.
class CHudTransitions final : public IHudTransitions {
public:
  void ShowLogoTransition(bool show) override { CHUD::GetInstance().ShowLogoTransition(show); }
  void UpdateLogoTransition(float frameTime) override { CHUD::GetInstance().UpdateLogoTransition(frameTime); }
  bool LogoTransitionFinished() const override { return CHUD::GetInstance().LogoTransitionFinished(); }
  void ShowTransitionLayers(bool show) override { CHUD::GetInstance().ShowTransitionLayers(show); }
  void UpdateTransitionLayers(float frameTime) override {
    CHUD::GetInstance().UpdateTransitionLayers(frameTime);
  }
  bool LayerTransitionFinished() const override { return CHUD::GetInstance().LayerTransitionFinished(); }
};
