/*
 * Encodes pictures with stb_image_write, whose code is built into this file with internal linkage
 * and so does not clash with another copy in the program. An empty result stands for failure,
 * which WriteJpgFile turns into an error text.
 */
#include "tools/formats/JpgWriter.h"

#include "tools/formats/OutputFile.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace tools {

std::vector<std::uint8_t> WriteJpg(const RgbaImage& image, int quality) {
  std::vector<std::uint8_t> out;
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return out;
  }
  // The encoder hands over its output in pieces, so each is added at the end; `context` is the
  // address of `out`.
  const auto append = [](void* context, void* data, int size) {
    auto* const bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* const from = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
  };
  stbi_write_jpg_to_func(append, &out, static_cast<int>(image.width), static_cast<int>(image.height), 4,
                         image.pixels.data(), quality);
  return out;
}

bool WriteJpgFile(const std::filesystem::path& path, const RgbaImage& image, std::string& error) {
  const std::vector<std::uint8_t> bytes = WriteJpg(image);
  if (bytes.empty()) {
    error = "cannot encode " + path.string();
    return false;
  }
  return WriteOutputFile(path, bytes, error);
}

} // namespace tools
