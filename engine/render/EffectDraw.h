#pragma once

#include "platform/gfx/GfxEffect.h"
#include "platform/gfx/GfxResult.h"

#include <cstdint>
#include <string_view>

class CVideoManager;

namespace plat::gfx {
class GfxTexture;
}

// The effect of a resource index: null for an index outside the table, a resource that
// is not an effect, or an effect file that did not load. The passes draw nothing then.
plat::gfx::GfxEffect* ResolveEffect(const CVideoManager& video, std::int32_t index);
// The same for a texture; -1 and a texture that did not load give null, which the
// effects take as "no texture".
plat::gfx::GfxTexture* ResolveTexture(const CVideoManager& video, std::int32_t index);

// Runs every pass of `technique`: BeginPass, then `perPass` (which sets the pass's
// values, commits them and draws), then EndPass. An effect without the technique
// draws nothing.
template <class Effect, class PerPass> void DrawPasses(Effect& effect, PerPass&& perPass);
template <class PerPass>
void DrawWithEffect(plat::gfx::GfxEffect& effect, std::string_view technique, PerPass&& perPass) {
  if (plat::gfx::Failed(effect.SetTechnique(technique))) {
    return;
  }
  DrawPasses(effect, perPass);
}

// The same with the technique the effect has now: for the draws after the first of a
// run that set it, with nothing between them able to choose another. `Effect` is the
// effect interface or a class of it whose calls are direct.
template <class Effect, class PerPass> void DrawPasses(Effect& effect, PerPass&& perPass) {
  std::uint32_t passes = 0;
  if (plat::gfx::Failed(effect.Begin(&passes))) {
    return;
  }
  for (std::uint32_t pass = 0; pass < passes; ++pass) {
    if (plat::gfx::Succeeded(effect.BeginPass(pass))) {
      perPass();
      effect.EndPass();
    }
  }
  effect.End();
}
