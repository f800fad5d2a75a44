#pragma once

#include "platform/gfx/EffectDesc.h"

#include <filesystem>
#include <string>

namespace tools {

// An effect file (platform/gfx/EffectFormat.md) as text: the header with the
// parameters, techniques and passes, then every stage between `stage` and `endstage`.
// The stages' first lines are the reader's business and are not looked at.
std::string WriteEffect(const plat::gfx::EffectDesc& effect);

// Writes it to `path`; false with `error` set when the file cannot be written.
bool WriteEffectFile(const std::filesystem::path& path, const plat::gfx::EffectDesc& effect,
                     std::string& error);

} // namespace tools
