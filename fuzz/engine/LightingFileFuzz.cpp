#include "engine/render/LightingFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<CLightRecord> lights;
  ReadLightingFile(std::span<const std::uint8_t>(data, size), lights);
  // Every light came from whole fields: never more than the file could hold.
  if (lights.size() > size / 24) {
    __builtin_trap();
  }
  // No light reaches the passes with a number that would turn the image into NaN.
  for (const CLightRecord& light : lights) {
    for (const float value : {light.red, light.green, light.blue, light.intensity, light.position.x,
                              light.position.y, light.position.z}) {
      if (!std::isfinite(value)) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
