/*
 * Gives the number of floats one element of a parameter type takes: a float4x3 counts 4 * 3 = 12,
 * a texture none.
 */
#include "platform/gfx/EffectDesc.h"

namespace plat::gfx {

std::uint32_t EffectParamFloats(EffectParamType type) {
  switch (type) {
  case EffectParamType::Float:
    return 1;
  case EffectParamType::Float2:
    return 2;
  case EffectParamType::Float3:
    return 3;
  case EffectParamType::Float4:
    return 4;
  case EffectParamType::Float4x3:
    return 12;
  case EffectParamType::Float4x4:
    return 16;
  case EffectParamType::Texture:
    return 0;
  }
  return 0;
}

} // namespace plat::gfx
