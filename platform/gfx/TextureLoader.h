#pragma once

#include "platform/gfx/GfxResult.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <string_view>

namespace plat::gfx {

class GfxDevice;
class GfxTexture;

// Largest image file read, and largest image side accepted.
inline constexpr std::uint64_t kMaxTextureFileBytes = 64ull * 1024 * 1024;
inline constexpr std::uint32_t kMaxTextureSide = 8192;

// A one-level texture from a PNG, JPG or TGA file (told apart by content).
//  - width, height: kSizeFromFile, or the file's own size (images are not rescaled);
//  - mipLevels: 1; usage: 0;
//  - format: Unknown takes it from the file (A8R8G8B8 when the image has alpha,
//    X8R8G8B8 otherwise); A8R8G8B8 or X8R8G8B8 convert to it.
// A missing file returns FileNotFound, an unreadable or oversized image InvalidData;
// on any failure `texture` stays null.
GfxResult CreateTextureFromFileEx(GfxDevice* device, std::string_view path, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t mipLevels, std::uint32_t usage,
                                  Format format, Pool pool, GfxTexture** texture);

} // namespace plat::gfx
