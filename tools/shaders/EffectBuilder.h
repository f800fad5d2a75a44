#pragma once

#include "platform/gfx/EffectDesc.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace tools::shaders {

using plat::gfx::EffectDesc;
using plat::gfx::EffectParamDesc;
using plat::gfx::EffectParamType;

using Params = std::vector<EffectParamDesc>;

inline EffectParamDesc Param(const char* name, EffectParamType type, std::uint32_t count = 0) {
  return EffectParamDesc{name, type, count, {}};
}

// The parameters of one set followed by those of others, each name once.
Params Join(std::initializer_list<Params> sets);
// The set without the named parameters.
Params Without(const Params& set, std::initializer_list<const char*> names);
// The set with the named parameter holding `values` until a pass sets it.
Params WithInitial(Params set, const char* name, std::vector<float> values);

// An effect of one technique with one pass, its stages "VS" and "FS".
EffectDesc OnePass(const char* file, const char* technique, Params params, std::string vertex,
                   std::string fragment);

// The parameter sets of the passes that draw with the effects.
// A static mesh in the object passes (gWVP, gWorld, gColor, ... rur1, the materials).
Params StaticPassParams();
// What the translucent pass adds for static meshes drawn forward-lit.
Params StaticLitParams();
// A skinned mesh in the object passes (with the 60-bone palette "worldMatrixArray").
Params SkinnedPassParams();
// A static shadow caster drawn into a paraboloid map.
Params CasterParams();

} // namespace tools::shaders
