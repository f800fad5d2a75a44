#pragma once

#include "platform/gfx/EffectDesc.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// Every effect file the game loads, with its GLSL stages, each named by its file
// ("FillGBuffer.fx", as the game asks for it under ../resources/shaders/). The
// techniques and parameter names are those the renderer's passes use; each effect
// declares every parameter its pass sets, so that none is refused.
std::vector<plat::gfx::EffectDesc> SampleEffects();

// Writes them all into `folder` (which must exist); false with `error` on the first
// file that cannot be written.
bool WriteSampleEffects(const std::filesystem::path& folder, std::string& error);

} // namespace tools
