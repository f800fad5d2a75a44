#include "engine/render/LightingFile.h"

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
  return 0;
}
