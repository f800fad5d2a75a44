/*
 * Writes two credits texts and the two pictures that the first text names. WriteSampleCredits
 * makes both folders before it writes into them, then stops at the first file that fails, leaving
 * the earlier ones in place. The picture names and the 128 by 128 sizes stand both in the text and
 * in the calls that draw and write the badges, so they have to change together.
 */
#include "tools/menus/SampleCredits.h"

#include "tools/formats/OutputFile.h"
#include "tools/formats/PngWriter.h"

#include <cmath>
#include <cstdint>
#include <system_error>

namespace tools {
namespace {

// A round badge of one colour on a clear ground, for a credits picture.
RgbaImage Badge(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbaImage image(w, h);
  const float cx = static_cast<float>(w) / 2.0f;
  const float cy = static_cast<float>(h) / 2.0f;
  // Leaves a margin of 2 pixels on the shorter side: a 128 by 128 picture gets a radius of 62.
  const float radius = std::fmin(cx, cy) - 2.0f;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // The added half measures from the pixel's centre, which keeps the disc symmetric: at width
      // 128, columns 63 and 64 both lie 0.5 from the middle.
      const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
      if (d < radius) {
        image.Set(x, y, r, g, b, 255);
      }
    }
  }
  return image;
}

} // namespace

std::string SampleCreditsText() {
  return "Quillmere!\n"
         "A game about lining up for the bus\n"
         "\n"
         "Design and Programming\n"
         "The Quillmere team\n"
         "\n"
         "Art\n"
         "[IMG]\n"
         "128\n"
         "128\n"
         "Credits_Pudding.png\n"
         "\n"
         "128\n"
         "128\n"
         "Credits_Bus.png\n"
         "[/IMG]\n"
         "Pictures drawn in code\n"
         "\n"
         "Sound\n"
         "Our own sound engine\n"
         "\n"
         "Thanks for playing\n";
}

std::string SampleAlternativeCreditsText() {
  return "You found the other text\n"
         "\n"
         "Press K again\n"
         "to see the credits\n";
}

bool WriteSampleCredits(const std::filesystem::path& root, std::string& error) {
  const std::filesystem::path scripts = root / "Resources/Scripts";
  const std::filesystem::path textures = root / "Resources/Textures";
  std::error_code ec;
  for (const auto& dir : {scripts, textures}) {
    // A folder that is already there sets no error, so a second run into the same tree gets past
    // this.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      error = "cannot create " + dir.string() + ": " + ec.message();
      return false;
    }
  }
  return WriteOutputFile(scripts / "Credits.txt", SampleCreditsText(), error) &&
         WriteOutputFile(scripts / "TROLOLOLO.txt", SampleAlternativeCreditsText(), error) &&
         WritePngFile(textures / "Credits_Pudding.png", Badge(128, 128, 250, 214, 120), error) &&
         WritePngFile(textures / "Credits_Bus.png", Badge(128, 128, 200, 40, 30), error);
}

} // namespace tools
