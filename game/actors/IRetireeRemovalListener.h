#pragma once

class CRetiree;

// Whoever keeps a pointer to a retiree beyond one frame (the end line, the hero, the
// food, the laser, the armor suit, other retirees) subscribes to this notice and drops
// that pointer when the retiree leaves the world. The notice comes while the retiree is
// still whole, before it is freed; the listener must not keep or dereference it after.
class IRetireeRemovalListener {
public:
  virtual void OnRetireeRemoved(const CRetiree& retiree) = 0;

protected:
  ~IRetireeRemovalListener() = default;
};
