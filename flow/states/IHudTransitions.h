#pragma once

// The HUD's two cut-scene pieces that the win screen plays after the first level: the
// logo transition, then the rotating transition layers. Each is started or ended with
// its Show, advanced with its Update while it runs, and reads finished when it is not
// running (before its start too).
class IHudTransitions {
public:
  virtual void ShowLogoTransition(bool show) = 0;
  virtual void UpdateLogoTransition(float frameTime) = 0;
  virtual bool LogoTransitionFinished() const = 0;
  virtual void ShowTransitionLayers(bool show) = 0;
  virtual void UpdateTransitionLayers(float frameTime) = 0;
  virtual bool TransitionLayersFinished() const = 0;

protected:
  ~IHudTransitions() = default;
};
