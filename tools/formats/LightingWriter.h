#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tools {

// One entry of a ".lighting" file: type 0 (ambient) writes its 20 bytes of fields,
// type 1 (point light) its 41, any other type none. The position is written as given
// (the reader negates x and z).
struct LightingEntry {
  std::uint32_t type = 0;
  std::uint32_t unused = 0;
  float color[3] = {};
  float intensity = 0.0f;
  float position[3] = {};
  std::uint32_t attenuationExponent = 0;
  std::uint8_t castsShadows = 0;
  std::uint32_t lastWord = 0;
};

// The entry count, then each entry's type and fields. `count` replaces the count
// written (the number of entries when not given), for files that promise more or
// fewer entries than they hold.
std::vector<std::uint8_t> WriteLighting(const std::vector<LightingEntry>& entries,
                                        std::optional<std::uint32_t> count = {});

LightingEntry AmbientLightEntry(float red, float green, float blue, float intensity);
LightingEntry PointLightEntry(float red, float green, float blue, float intensity, float x, float y, float z,
                              std::uint32_t attenuationExponent, bool castsShadows);

} // namespace tools
