#pragma once

#include "platform/gfx/EffectDesc.h"

#include <vector>

namespace tools::shaders {

// The effects that draw meshes (MeshEffects.cpp) and those that draw screen quads,
// lights and sprites (ScreenEffects.cpp).
void AddMeshEffects(std::vector<plat::gfx::EffectDesc>& out);
void AddScreenEffects(std::vector<plat::gfx::EffectDesc>& out);

} // namespace tools::shaders
