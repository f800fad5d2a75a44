// Seeds of fuzz_texture_file: pictures from the tools' PNG, JPG and TGA writers, opaque
// and with alpha, of one pixel, an uneven size and a square; an empty file and one of
// another kind (refused).
#include "fuzz/platform/TextureFileFuzzRun.h"
#include "fuzz/support/SeedSet.h"
#include "tools/formats/JpgWriter.h"
#include "tools/formats/PngWriter.h"
#include "tools/formats/TgaWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

tools::RgbaImage Picture(std::uint32_t width, std::uint32_t height, bool alpha) {
  tools::RgbaImage image(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      image.Set(x, y, static_cast<std::uint8_t>(x * 37), static_cast<std::uint8_t>(y * 53),
                static_cast<std::uint8_t>((x ^ y) * 11),
                alpha ? static_cast<std::uint8_t>(x * 255 / width) : 255);
    }
  }
  return image;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const std::uint8_t> bytes) { return LoadTextureAsTheGameDoes(bytes); });
  struct Size {
    const char* name;
    std::uint32_t width, height;
  };
  for (const Size size : {Size{"1x1", 1, 1}, Size{"7x5", 7, 5}, Size{"16x16", 16, 16}}) {
    for (const bool alpha : {false, true}) {
      const tools::RgbaImage image = Picture(size.width, size.height, alpha);
      const std::string name = std::string(size.name) + (alpha ? "-alpha" : "");
      seeds.Add(name + ".png", tools::WritePng(image));
      seeds.Add(name + ".tga", tools::WriteTga(image));
      if (!alpha) {
        seeds.Add(name + ".jpg", tools::WriteJpg(image));
      }
    }
  }
  seeds.AddRefused("empty", std::vector<std::uint8_t>{});
  const std::string_view text = "quillfx 1\nparam float gamma\n";
  seeds.AddRefused("text", std::vector<std::uint8_t>(text.begin(), text.end()));
}
