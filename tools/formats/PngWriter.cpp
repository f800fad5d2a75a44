#include "tools/formats/PngWriter.h"

#include "tools/formats/OutputFile.h"

#include <zlib.h>

namespace tools {

void RgbaImage::Set(std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t a) {
  if (x >= width || y >= height) {
    return;
  }
  std::uint8_t* const p = &pixels[(std::size_t{y} * width + x) * 4];
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = a;
}

namespace {

void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
  PutBE32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
  PutBE32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

// Rows unfiltered, packed at zlib's quickest level: the pictures written here are flat
// fills and simple shapes, written afresh by every test that needs a tree, and a
// deeper search would only make those tests slow.
std::vector<std::uint8_t> WritePng(const RgbaImage& image) {
  std::vector<std::uint8_t> out;
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return out;
  }
  const std::size_t row = std::size_t{image.width} * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((row + 1) * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    raw.push_back(0);
    const auto* const from = image.pixels.data() + row * y;
    raw.insert(raw.end(), from, from + row);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) {
    return out;
  }
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.assign(kSignature, kSignature + sizeof kSignature);
  std::vector<std::uint8_t> header;
  PutBE32(header, image.width);
  PutBE32(header, image.height);
  // 8 bits per channel, RGBA, deflate, no filter method beyond the standard one, not interlaced.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  PutChunk(out, "IHDR", header.data(), header.size());
  PutChunk(out, "IDAT", packed.data(), packedSize);
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

bool WritePngFile(const std::filesystem::path& path, const RgbaImage& image, std::string& error) {
  const std::vector<std::uint8_t> bytes = WritePng(image);
  if (bytes.empty()) {
    error = "no picture to write to " + path.string();
    return false;
  }
  return WriteOutputFile(path, bytes, error);
}

} // namespace tools
