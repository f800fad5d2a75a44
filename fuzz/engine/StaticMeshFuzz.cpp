#include "engine/render/StaticMeshFile.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace {

// The loader names files with these texts through the C file calls, where a zero
// inside would cut the name short and open another file.
void RequireWholeText(const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    __builtin_trap();
  }
}

} // namespace

// Reads the file and, when it is accepted, checks what the loader and the mesh passes
// take from it as given: whole triangles, every index naming one of the vertices (the
// device reads the vertex it names), and buffers whose lengths the device's 32-bit
// sizes can carry.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StaticMeshData out;
  std::string error;
  if (!ReadStaticMesh(std::span<const std::uint8_t>(data, size), out, error)) {
    if (error.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  if (out.indices.size() % 3 != 0) {
    __builtin_trap();
  }
  for (const std::uint16_t index : out.indices) {
    if (index >= out.vertices.size()) {
      __builtin_trap();
    }
  }
  constexpr std::size_t kMaxBufferBytes = std::numeric_limits<std::uint32_t>::max();
  if (out.vertices.size() > kMaxBufferBytes / sizeof(StaticMeshVertex) ||
      out.indices.size() > kMaxBufferBytes / sizeof(std::uint16_t)) {
    __builtin_trap();
  }
  RequireWholeText(out.name);
  for (const std::string& path : out.texturePaths) {
    RequireWholeText(path);
  }
  return 0;
}
