#include "tools/formats/PngWriter.h"

#include "tools/formats/OutputFile.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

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

std::vector<std::uint8_t> WritePng(const RgbaImage& image) {
  std::vector<std::uint8_t> out;
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return out;
  }
  const auto append = [](void* context, void* data, int size) {
    auto* const bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* const from = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
  };
  stbi_write_png_to_func(append, &out, static_cast<int>(image.width), static_cast<int>(image.height), 4,
                         image.pixels.data(), static_cast<int>(image.width * 4));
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
