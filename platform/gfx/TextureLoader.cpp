#include "platform/gfx/TextureLoader.h"

#include "platform/gfx/GfxDevice.h"
#include "platform/system/File.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 8192
#include <stb_image.h>

namespace plat::gfx {
namespace {

struct StbiFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

std::uint32_t Byte(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at < bytes.size() ? bytes[at] : 0u; // the decoder reads zeros past the end
}

// Whether every chunk of a PNG file lies within the file. The decoder grows its buffer
// for an image-data chunk to the length the chunk claims before it reads the chunk, so
// a file of a few bytes claiming two gibibytes had that much allocated; a chunk that
// runs past the end is a damaged file either way. Any other file passes.
bool PngChunksFit(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < sizeof kSignature ||
      !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) {
    return true;
  }
  // Each chunk: its length, its type, that many bytes, its check word.
  for (std::size_t at = sizeof kSignature; at + 8 <= bytes.size();) {
    const std::uint64_t length = (Byte(bytes, at) << 24) | (Byte(bytes, at + 1) << 16) |
                                 (Byte(bytes, at + 2) << 8) | Byte(bytes, at + 3);
    if (length > bytes.size() - at - 8) {
      return false;
    }
    if (bytes[at + 4] == 'I' && bytes[at + 5] == 'E' && bytes[at + 6] == 'N' && bytes[at + 7] == 'D') {
      return true;
    }
    at += 12 + length;
  }
  return true;
}

// Whether every Huffman table of a JPEG file names at most the 256 symbols a table
// holds, and every scan decodes with tables defined before it. The decoder builds each
// table from its 16 counts without adding them up: a table counting more wrote past the
// table's arrays into the decoder's other state and beyond. And it leaves a table no
// segment defined as its memory came, so that a scan naming one read symbols from
// wherever that memory's numbers pointed. Markers are walked as the decoder meets them,
// skipping segments by their length and entropy-coded data up to the next marker; any
// other file passes.
bool JpegTablesFit(std::span<const std::uint8_t> bytes) {
  // The decoder takes a file for a JPEG when it opens with its start marker, any number
  // of fill bytes before the marker's code included.
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] == 0xFF) {
    ++at;
  }
  if (at == 0 || at == bytes.size() || bytes[at] != 0xD8) {
    return true;
  }
  ++at;
  bool progressive = false;
  bool defined[2][4] = {}; // [DC, AC][table number]
  while (at + 1 < bytes.size()) {
    const std::uint8_t marker = bytes[at + 1];
    // Entropy-coded bytes, a stuffed 0xFF, fill bytes, and the markers without a length.
    if (bytes[at] != 0xFF || marker == 0x00 || marker == 0xFF || marker == 0x01 || marker == 0xD8 ||
        (marker >= 0xD0 && marker <= 0xD7)) {
      at += bytes[at] == 0xFF && marker != 0xFF ? 2 : 1;
      continue;
    }
    if (marker == 0xD9) {
      return true; // the end of the image
    }
    const std::size_t length = (Byte(bytes, at + 2) << 8) | Byte(bytes, at + 3);
    if (marker == 0xC2) {
      progressive = true;
    }
    if (marker == 0xDA) {
      // The scan's components, each naming its DC and AC table, then the spectral
      // selection and the successive approximation. A first DC scan uses DC tables, a
      // scan past the DC terms AC tables, a sequential scan both; a DC refinement none.
      const std::size_t components = Byte(bytes, at + 4);
      const std::size_t after = at + 5 + 2 * components;
      const bool dc = !progressive || (Byte(bytes, after) == 0 && (Byte(bytes, after + 2) >> 4) == 0);
      const bool ac = !progressive || Byte(bytes, after) != 0;
      for (std::size_t c = 0; c < components; ++c) {
        const std::uint32_t tables = Byte(bytes, at + 6 + 2 * c);
        // A table number past 3 the decoder refuses itself.
        if ((dc && (tables >> 4) < 4 && !defined[0][tables >> 4]) ||
            (ac && (tables & 15) < 4 && !defined[1][tables & 15])) {
          return false;
        }
      }
    }
    if (marker == 0xC4) {
      // Tables follow one another while the segment's length lasts, each its class byte,
      // 16 counts and as many symbols as they add up to.
      std::size_t table = at + 4;
      std::int64_t left = static_cast<std::int64_t>(length) - 2;
      while (left > 0 && table < bytes.size()) {
        std::size_t symbols = 0;
        for (std::size_t i = 1; i <= 16; ++i) {
          symbols += Byte(bytes, table + i);
        }
        if (symbols > 256) {
          return false;
        }
        // Class 0 DC, 1 AC; the decoder refuses any other class or a number past 3.
        const std::uint32_t which = Byte(bytes, table);
        if ((which >> 4) < 2 && (which & 15) < 4) {
          defined[which >> 4][which & 15] = true;
        }
        left -= static_cast<std::int64_t>(17 + symbols);
        table += 17 + symbols;
      }
    }
    at += 2 + length;
  }
  return true;
}

} // namespace

GfxResult CreateTextureFromFileEx(GfxDevice* device, std::string_view path, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t mipLevels, std::uint32_t usage,
                                  Format format, Pool pool, GfxTexture** texture) {
  static_assert(STBI_MAX_DIMENSIONS == kMaxTextureSide);
  if (texture == nullptr) {
    return GfxResult::InvalidCall;
  }
  *texture = nullptr;
  if (device == nullptr || mipLevels != 1 || usage != 0 ||
      (format != Format::Unknown && format != Format::A8R8G8B8 && format != Format::X8R8G8B8)) {
    return GfxResult::InvalidCall;
  }
  if (!FileExists(path)) {
    return GfxResult::FileNotFound;
  }
  const std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(path, kMaxTextureFileBytes);
  if (!bytes || bytes->empty() || bytes->size() > static_cast<std::size_t>(INT32_MAX)) {
    return GfxResult::InvalidData;
  }
  if (!JpegTablesFit(*bytes) || !PngChunksFit(*bytes)) {
    return GfxResult::InvalidData;
  }
  const int size = static_cast<int>(bytes->size());
  int w = 0, h = 0, channels = 0;
  if (stbi_info_from_memory(bytes->data(), size, &w, &h, &channels) == 0 || w <= 0 || h <= 0 ||
      static_cast<std::uint32_t>(w) > kMaxTextureSide || static_cast<std::uint32_t>(h) > kMaxTextureSide) {
    return GfxResult::InvalidData;
  }
  if ((width != kSizeFromFile && width != static_cast<std::uint32_t>(w)) ||
      (height != kSizeFromFile && height != static_cast<std::uint32_t>(h))) {
    return GfxResult::InvalidCall;
  }
  const std::unique_ptr<stbi_uc, StbiFree> rgba(
      stbi_load_from_memory(bytes->data(), size, &w, &h, &channels, 4));
  if (!rgba) {
    return GfxResult::InvalidData;
  }
  const bool alpha = channels == 2 || channels == 4;
  const Format chosen = format != Format::Unknown ? format : (alpha ? Format::A8R8G8B8 : Format::X8R8G8B8);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const stbi_uc* p = rgba.get() + 4 * i;
    const std::uint32_t a = chosen == Format::X8R8G8B8 ? 0xFFu : p[3];
    pixels[i] = (a << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
  return device->CreateTextureWithData(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), chosen,
                                       pool, pixels, path, texture);
}

} // namespace plat::gfx
