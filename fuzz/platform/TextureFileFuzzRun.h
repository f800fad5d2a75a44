#pragma once
// How fuzz_texture_file reads its input, shared with its seed writer: the bytes as the
// file of a texture, loaded the way the game's textures are (the file's own size, one
// level, its own format, the default pool) onto a headless device that records nothing.
// A picture larger than kTextureFuzzSide on a side is not decoded: its decoding only
// repeats itself over more rows, and one of the largest sides costs a quarter of a
// gibibyte of pixels three times over.
#include "fuzz/support/MemoryFile.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/TextureLoader.h"
#include "platform/gfx/headless/HeadlessSystem.h"

#include <cstdint>
#include <span>
#include <string>

#include <stb_image.h>

namespace quill::fuzz {

inline constexpr int kTextureFuzzSide = 256;

// Whether the input is decoded at all (see above). A JPEG's size is taken from its first
// frame header by hand: the decoder's own look at the header reads the Huffman tables
// before it, which is what the loader checks first.
inline bool TextureFuzzWorthDecoding(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > 0x7FFFFFFF) {
    return false;
  }
  std::size_t start = 0;
  while (start < bytes.size() && bytes[start] == 0xFF) {
    ++start; // fill bytes, which the decoder passes over before the start marker
  }
  if (start > 0 && start < bytes.size() && bytes[start] == 0xD8) {
    for (std::size_t at = start; at + 9 <= bytes.size(); ++at) {
      if (bytes[at] == 0xFF && bytes[at + 1] >= 0xC0 && bytes[at + 1] <= 0xC2) {
        const int h = (bytes[at + 5] << 8) | bytes[at + 6];
        const int w = (bytes[at + 7] << 8) | bytes[at + 8];
        return w <= kTextureFuzzSide && h <= kTextureFuzzSide;
      }
    }
    return true;
  }
  int w = 0, h = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) == 0) {
    return true; // refused before any pixel is made
  }
  return w <= kTextureFuzzSide && h <= kTextureFuzzSide;
}

// Loads the bytes as a texture; true when a texture was made. A result that breaks what
// the game relies on (a texture with a failure, none with success, a size other than
// the file's or past the device's largest) traps.
inline bool LoadTextureAsTheGameDoes(std::span<const std::uint8_t> bytes) {
  // The loader reads by path.
  static MemoryFile file{"quill-texture-fuzz"};
  static plat::gfx::GfxRef<plat::gfx::GfxDevice> device = [] {
    auto system = plat::gfx::GfxRef<plat::gfx::GfxSystem>::Adopt(new plat::gfx::HeadlessSystem(false));
    plat::gfx::PresentParams params;
    params.backBufferWidth = 64;
    params.backBufferHeight = 64;
    params.windowed = true;
    plat::gfx::GfxDevice* made = nullptr;
    if (system->CreateDevice(0, params, &made) != plat::gfx::GfxResult::Ok) {
      __builtin_trap();
    }
    return plat::gfx::GfxRef<plat::gfx::GfxDevice>::Adopt(made);
  }();
  const std::string& path = file.Write(bytes);
  plat::gfx::GfxTexture* made = nullptr;
  const plat::gfx::GfxResult result = plat::gfx::CreateTextureFromFileEx(
      device.Get(), path, plat::gfx::kSizeFromFile, plat::gfx::kSizeFromFile, 1, 0,
      plat::gfx::Format::Unknown, plat::gfx::Pool::Default, &made);
  const auto texture = plat::gfx::GfxRef<plat::gfx::GfxTexture>::Adopt(made);
  if (plat::gfx::Failed(result)) {
    if (texture) {
      __builtin_trap();
    }
    return false;
  }
  plat::gfx::SurfaceDesc desc;
  if (!texture || texture->GetLevelCount() != 1 || plat::gfx::Failed(texture->GetLevelDesc(0, &desc)) ||
      desc.width == 0 || desc.height == 0 || desc.width > plat::gfx::kMaxTextureSide ||
      desc.height > plat::gfx::kMaxTextureSide) {
    __builtin_trap();
  }
  int w = 0, h = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) == 0 ||
      desc.width != static_cast<std::uint32_t>(w) || desc.height != static_cast<std::uint32_t>(h)) {
    __builtin_trap();
  }
  return true;
}

} // namespace quill::fuzz
