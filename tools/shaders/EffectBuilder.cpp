/*
 * Builds effect descriptions from lists of parameters. Four functions return fixed lists, three
 * more merge, trim or adjust such lists by parameter name, and the last step wraps a finished list
 * and two shader sources into an effect with one technique of one pass. Every function returns a
 * new value and no state is kept, so changing one effect's list leaves the others alone.
 */
#include "tools/shaders/EffectBuilder.h"

#include <algorithm>

namespace tools::shaders {

// The first set to hold a name wins, with its type and initial values, and the order of first
// appearance is kept. Joining the static pass list (15) with the static lit list (13) gives 18,
// since ten names are in both.
Params Join(std::initializer_list<Params> sets) {
  Params out;
  for (const Params& set : sets) {
    for (const EffectParamDesc& p : set) {
      const bool known =
          std::any_of(out.begin(), out.end(), [&](const EffectParamDesc& o) { return o.name == p.name; });
      if (!known) {
        out.push_back(p);
      }
    }
  }
  return out;
}

// A name that the set does not hold is passed over without any error, so a misspelt one removes
// nothing.
Params Without(const Params& set, std::initializer_list<const char*> names) {
  Params out;
  for (const EffectParamDesc& p : set) {
    if (std::none_of(names.begin(), names.end(), [&](const char* n) { return p.name == n; })) {
      out.push_back(p);
    }
  }
  return out;
}

// The set is taken by value, so the caller's list keeps its old initial values; a name that is not
// found returns the copy unchanged.
Params WithInitial(Params set, const char* name, std::vector<float> values) {
  for (EffectParamDesc& p : set) {
    if (p.name == name) {
      // Copied, not moved, because the loop runs on and a second match would otherwise get an
      // empty list.
      p.initial = values;
    }
  }
  return set;
}

EffectDesc OnePass(const char* file, const char* technique, Params params, std::string vertex,
                   std::string fragment) {
  EffectDesc d;
  d.path = file;
  d.params = std::move(params);
  // The pass refers to its stages by the names VS and FS, so these must stay the same as the names
  // of the two stages added below.
  d.techniques.push_back({technique, {{"P0", "VS", "FS"}}});
  d.stages.push_back({"VS", std::move(vertex), 0});
  d.stages.push_back({"FS", std::move(fragment), 0});
  return d;
}

using T = EffectParamType;

Params StaticPassParams() {
  return {Param("gWVP", T::Float4x4),         Param("gWorld", T::Float4x4),
          Param("gColor", T::Float),          Param("gProjection", T::Float4x4),
          Param("worldTime", T::Float),       Param("gView", T::Float4x4),
          Param("gamma", T::Float),           Param("matViewProjection", T::Float4x4),
          Param("gAmbientLight", T::Float4),  Param("gDiffuseLight", T::Float4),
          Param("gLightPosition", T::Float3), Param("gCameraPosition", T::Float3),
          Param("rur1", T::Texture),          Param("gDiffuseMtrl", T::Float4),
          Param("gAmbientMtrl", T::Float4)};
}

Params StaticLitParams() {
  return {Param("gWVP", T::Float4x4),
          Param("gWorld", T::Float4x4),
          Param("gInverseWorldTranspose", T::Float4x4),
          Param("gSceneAmbience", T::Float),
          Param("gamma", T::Float),
          Param("gAmbientLight", T::Float4),
          Param("gDiffuseLight", T::Float4),
          Param("gLightPosition", T::Float3),
          Param("gCameraPosition", T::Float3),
          Param("saturation", T::Float),
          Param("rur1", T::Texture),
          Param("gDiffuseMtrl", T::Float4),
          Param("gAmbientMtrl", T::Float4)};
}

// Both mView and gView are listed; they are separate parameters to the functions above, so
// removing or setting one leaves the other as it was.
Params SkinnedPassParams() {
  return {Param("gWVP", T::Float4x4),
          Param("worldMatrixArray", T::Float4x3, 60),
          Param("mView", T::Float4x4),
          Param("gProjection", T::Float4x4),
          Param("gamma", T::Float),
          Param("gView", T::Float4x4),
          Param("gWorld", T::Float4x4),
          Param("worldTime", T::Float),
          Param("gColor", T::Float),
          Param("gInverseWorldTranspose", T::Float4x4),
          Param("gCameraPosition", T::Float3),
          Param("gAmbientLight", T::Float4),
          Param("gDiffuseLight", T::Float4),
          Param("gLightPosition", T::Float3),
          Param("gDiffuseMtrl", T::Float4),
          Param("gAmbientMtrl", T::Float4),
          Param("rur1", T::Texture)};
}

// Shares no name with the other three lists, so joining it to one of them adds all four entries.
Params CasterParams() {
  return {Param("gLightWorldView", T::Float4x4), Param("gFarClip", T::Float), Param("gNearClip", T::Float),
          Param("gDir", T::Float)};
}

} // namespace tools::shaders
