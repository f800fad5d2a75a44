// Reads a texture file (PNG, JPG or TGA, as the mesh files, the fonts, the effect
// scripts and the front end name them) the way the game loads its textures. Whatever
// the file holds, loading stays within bounds and a texture is made at the file's size
// or none is. Input: the file (TextureFileFuzzRun.h).
#include "fuzz/platform/TextureFileFuzzRun.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (quill::fuzz::TextureFuzzWorthDecoding(bytes)) {
    quill::fuzz::LoadTextureAsTheGameDoes(bytes);
  }
  return 0;
}
