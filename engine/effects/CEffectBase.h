#pragma once

#include "engine/effects/IEffect.h"
#include "engine/math/CMatrix.h"

// What the five effect classes share: the frame's matrices kept for Render, the world
// matrix of the effect's render instance, and the end of a timed effect.
class CEffectBase : public IEffect {
public:
  void SetMatrices(const CMatrix& view, const CMatrix& projection) override {
    view_ = view;
    projection_ = projection;
  }

  const CMatrix& View() const { return view_; }
  const CMatrix& Projection() const { return projection_; }

protected:
  CEffectBase() = default;

  // The render instance's world matrix; an effect without an instance stands at a
  // fresh instance's (zero, with the last element 1).
  CMatrix OwnWorld();
  // The end of a timed effect: under "renderLock" its render instance leaves the render
  // map and the registry destroys it. True when the object is gone; one the registry
  // does not own (its creator keeps it) stays, undrawn, for its creator to destroy.
  bool EndEffect();

  CMatrix view_;
  CMatrix projection_;
};
