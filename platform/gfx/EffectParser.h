#pragma once

#include "platform/gfx/EffectDesc.h"
#include "platform/gfx/GfxResult.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plat::gfx {

// Limits of the effect file format (EffectFormat.md); larger files are refused.
inline constexpr std::size_t kMaxEffectFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxEffectNameLength = 64;
inline constexpr std::uint32_t kMaxEffectParams = 256;
// Texture parameters take texture units in the order declared, one each.
inline constexpr std::uint32_t kMaxEffectTextures = 16;
inline constexpr std::uint32_t kMaxEffectArraySize = 1024;
inline constexpr std::uint32_t kMaxEffectTechniques = 32;
inline constexpr std::uint32_t kMaxEffectPasses = 8;
inline constexpr std::uint32_t kMaxEffectStages = 64;

// Reads an effect file's text. On success `desc` holds it (its path is `path`). On
// malformed text returns InvalidData with `errors` (when given) set to
// "<path>(<line>): <what is wrong>", and `desc` is left empty.
GfxResult ParseEffect(std::span<const std::uint8_t> text, std::string_view path, EffectDesc* desc,
                      std::string* errors);

} // namespace plat::gfx
