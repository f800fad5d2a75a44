/*
 * Draws two pictures pixel by pixel and saves them as PNG files in the texture folder. The drawing
 * functions take no input and use no random numbers, so each run gives the same pixels. The two
 * name constants serve both the name list and the writer, which keeps the names handed out equal
 * to the files on disk. The writer makes the folder before it draws or encodes anything.
 */
#include "tools/sample/SampleRendererPictures.h"

#include <cmath>
#include <cstdint>
#include <system_error>

namespace tools {
namespace {

constexpr char kLoadingName[] = "loadingscreen0.png";
constexpr char kOverlayName[] = "Trololo.png";

} // namespace

std::vector<std::string> SampleRendererPictureNames() {
  return {kLoadingName, kOverlayName};
}

RgbaImage SampleLoadingPicture() {
  // A dark board with a ring of twelve dots, the first ones brighter, as a spinner.
  constexpr std::uint32_t kSize = 512;
  RgbaImage image(kSize, kSize);
  const double centre = kSize / 2.0;
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      // The half moves the sample to the pixel's middle: with the centre at 256, columns 255 and
      // 256 lie at -0.5 and 0.5, so the ring comes out symmetric.
      const double dx = x + 0.5 - centre;
      const double dy = y + 0.5 - centre;
      // Runs from 24 in the top row to 47 in the bottom one (511 * 24 / 512 is 23).
      std::uint8_t shade = static_cast<std::uint8_t>(24 + (y * 24) / kSize);
      std::uint8_t r = shade;
      std::uint8_t g = shade;
      std::uint8_t b = static_cast<std::uint8_t>(shade + 16);
      // Neighbouring dot centres are about 72 pixels apart and each radius is 18, so the dots
      // never overlap and their order does not matter.
      for (int dot = 0; dot < 12; ++dot) {
        const double angle = dot * (2.0 * 3.14159265358979323846 / 12.0);
        const double px = std::cos(angle) * 140.0;
        const double py = std::sin(angle) * 140.0;
        if ((dx - px) * (dx - px) + (dy - py) * (dy - py) < 18.0 * 18.0) {
          // Falls from 255 at dot 0 to 79 at dot 11; the step of 16 would go below zero from a
          // seventeenth dot on.
          const auto level = static_cast<std::uint8_t>(255 - dot * 16);
          r = level;
          g = static_cast<std::uint8_t>(level * 3 / 4);
          b = static_cast<std::uint8_t>(level / 3);
        }
      }
      image.Set(x, y, r, g, b, 255);
    }
  }
  return image;
}

RgbaImage SampleOverlayPicture() {
  // A round face on a clear background, drawn over the scene when the overlay shows.
  constexpr std::uint32_t kSize = 256;
  RgbaImage image(kSize, kSize);
  const double centre = kSize / 2.0;
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      const double dx = x + 0.5 - centre;
      const double dy = y + 0.5 - centre;
      const double d2 = dx * dx + dy * dy;
      if (d2 >= 110.0 * 110.0) {
        continue; // transparent
      }
      const bool eye = (dx + 38) * (dx + 38) + (dy + 30) * (dy + 30) < 14 * 14 ||
                       (dx - 38) * (dx - 38) + (dy + 30) * (dy + 30) < 14 * 14;
      // The half width shrinks by a pixel a row, from nearly 55 at the top to nearly 35 at the
      // bottom.
      const bool mouth = dy > 25 && dy < 45 && std::fabs(dx) < 55 - (dy - 25);
      if (eye || mouth || d2 > 102.0 * 102.0) {
        image.Set(x, y, 40, 30, 20, 255);
      } else {
        image.Set(x, y, 250, 210, 90, 255);
      }
    }
  }
  return image;
}

bool WriteSampleRendererPictures(const std::filesystem::path& root, std::string& error) {
  const std::filesystem::path textures = root / "Resources/Textures";
  std::error_code ec;
  std::filesystem::create_directories(textures, ec);
  if (ec) {
    error = "cannot create " + textures.string() + ": " + ec.message();
    return false;
  }
  return WritePngFile(textures / kLoadingName, SampleLoadingPicture(), error) &&
         WritePngFile(textures / kOverlayName, SampleOverlayPicture(), error);
}

} // namespace tools
