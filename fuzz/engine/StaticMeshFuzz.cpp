#include "engine/render/StaticMeshFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StaticMeshData out;
  std::string error;
  ReadStaticMesh(std::span<const std::uint8_t>(data, size), out, error);
  return 0;
}
