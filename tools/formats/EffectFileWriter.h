#pragma once

#include "platform/gfx/EffectDesc.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tools {

// An effect file's text (platform/gfx/EffectFormat.md) from the description the reader
// makes of one: the header with every parameter, technique and pass, then the stages.
// A stage a pass names without a body in `desc.stages` is written empty, which the
// headless device, reading the header only, accepts; a body is written as it stands.
std::string WriteEffectFile(const plat::gfx::EffectDesc& desc);

// Writes that text to `path`; false with `error` set when the file cannot be written.
bool WriteEffectFile(const std::filesystem::path& path, const plat::gfx::EffectDesc& desc, std::string& error);

// The keyword of a parameter type in the header ("float4x4", "texture", ...).
std::string_view EffectParamKeyword(plat::gfx::EffectParamType type);

} // namespace tools
