#pragma once

#include "engine/render/CLightRecord.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class CDeferredRenderer;
class IResourceContext;

// The effect files of the two kinds of light.
inline constexpr const char* kAmbientLightEffect = "../resources/shaders/deferredAmbientLight.fx";
inline constexpr const char* kPointLightEffect = "../resources/shaders/deferredPointLight.fx";

// Reads the lights of a ".lighting" file (an unsigned entry count, then per entry a
// 32-bit type and its fields: 20 bytes for type 0, 41 for type 1, none for any other
// type, which adds no light) and appends them to `out` without their effects. A point
// light's x and z are negated. The count is trusted only as far as the file goes: an
// entry cut short adds nothing and ends the reading. True when every entry the count
// promised was there. A light with a colour, intensity or position that is not a finite
// number is left out and counted in `leftOut` when given.
bool ReadLightingFile(std::span<const std::uint8_t> bytes, std::vector<CLightRecord>& out,
                      std::size_t* leftOut = nullptr);

// Appends the lights of the file at `path` to the light list of `deferred`, each with
// its kind's effect requested through `context`. A file that cannot be read shows
// "ERROR: Attempted to load invalid lighting file" and leaves the list as it was. A file
// that ends before the entries its count promises adds its whole entries and is said to
// be damaged (NoteUnusableFile), as is one with lights left out for their numbers.
void LoadLightingFile(CDeferredRenderer& deferred, IResourceContext& context, std::string_view path);
