/*
 * Describes a three-second clip and writes it, encoded, into the sample tree. SampleIntroClip
 * hands IntroPicture over as the clip's picture source, and WriteSampleIntroClip passes the clip
 * to WriteAviClip and stores the bytes. IntroPicture depends on the frame number alone and paints
 * ground, title and bar in that order, each over the last.
 */
#include "tools/menus/SampleIntroClip.h"

#include "tools/formats/OutputFile.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tools {

namespace {

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 240;
constexpr std::uint32_t kFramesPerSecond = 25;
constexpr std::uint32_t kFrames = 75;
constexpr int kTitleScale = 4;

// x1 and y1 are exclusive. The clamps cut off what lies outside the image, and a rectangle with no
// area draws nothing.
void Fill(RgbaImage& image, int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (int y = std::max(0, y0); y < std::min<int>(y1, static_cast<int>(image.height)); ++y) {
    for (int x = std::max(0, x0); x < std::min<int>(x1, static_cast<int>(image.width)); ++x) {
      image.Set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), r, g, b, 255);
    }
  }
}

// `text` in the built-in face, each face pixel `scale` pixels, centred across the
// picture with its top at `top`.
void Title(RgbaImage& image, const std::string& text, int top, int dx, std::uint8_t r, std::uint8_t g,
           std::uint8_t b) {
  // The vertex layout stb_easy_font writes, 16 bytes each; the fields must keep their order and
  // sizes.
  struct Vertex {
    float x, y, z;
    unsigned char colour[4];
  };
  // The library stops when its buffer is full, which would cut the text short; 300 vertices give
  // each character 4800 bytes.
  std::vector<Vertex> vertices(text.size() * 300 + 4);
  std::string copy = text;
  unsigned char white[4] = {255, 255, 255, 255};
  const int quads = stb_easy_font_print(0, 0, copy.data(), white, vertices.data(),
                                        static_cast<int>(vertices.size() * sizeof(Vertex)));
  const int left = (static_cast<int>(image.width) - stb_easy_font_width(copy.data()) * kTitleScale) / 2 + dx;
  for (int q = 0; q < quads; ++q) {
    // Vertices 0 and 2 are opposite corners of the quad, top left and bottom right.
    const Vertex* v = &vertices[static_cast<std::size_t>(q) * 4];
    Fill(image, left + static_cast<int>(v[0].x) * kTitleScale, top + static_cast<int>(v[0].y) * kTitleScale,
         left + static_cast<int>(v[2].x) * kTitleScale, top + static_cast<int>(v[2].y) * kTitleScale, r, g,
         b);
  }
}

RgbaImage IntroPicture(std::uint32_t frame) {
  RgbaImage image(kWidth, kHeight);
  // Night blue at the top to dusk orange at the bottom, with soft light bands drifting
  // right by four pixels a picture.
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    const float t = static_cast<float>(y) / (kHeight - 1);
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      // The bands repeat every 80 pixels, so at four a picture they are back in place after 20
      // pictures; the y term slants them.
      const float band = 0.5f + 0.5f * std::sin((static_cast<float>(x) + static_cast<float>(y) * 0.5f -
                                                 4.0f * static_cast<float>(frame)) *
                                                (2.0f * std::numbers::pi_v<float> / 80.0f));
      // Stays within 0.8 to 1, so the largest channel value is 230 and the casts to a byte cannot
      // overflow.
      const float light = 0.8f + 0.2f * band;
      image.Set(x, y, static_cast<std::uint8_t>((30.0f + 200.0f * t) * light),
                static_cast<std::uint8_t>((30.0f + 90.0f * t) * light),
                static_cast<std::uint8_t>((90.0f - 50.0f * t) * light), 255);
    }
  }
  constexpr int kTitleTop = 86;
  // The dark copy goes first, 3 pixels right and down, so that the light one leaves it showing as
  // a shadow.
  Title(image, "QUILLMERE!", kTitleTop + 3, 3, 60, 30, 10);
  Title(image, "QUILLMERE!", kTitleTop, 0, 250, 214, 120);
  // The bar along the bottom fills as the clip plays.
  constexpr int kBarLeft = 20;
  constexpr int kBarRight = static_cast<int>(kWidth) - 20;
  // Multiplies before the integer division, which would otherwise give 0 until the last picture.
  // Frame 0 fills to 20 + 280 / 75 = 23, frame 74 to the full 300.
  const int filled =
      kBarLeft + (kBarRight - kBarLeft) * static_cast<int>(frame + 1) / static_cast<int>(kFrames);
  Fill(image, kBarLeft, 214, kBarRight, 222, 60, 30, 10);
  Fill(image, kBarLeft, 214, filled, 222, 250, 214, 120);
  return image;
}

} // namespace

AviClip SampleIntroClip() {
  AviClip clip;
  clip.width = kWidth;
  clip.height = kHeight;
  clip.framesPerSecond = kFramesPerSecond;
  clip.frames = kFrames;
  clip.codec = ClipCodec::Mjpeg;
  clip.toneHz = 440;
  clip.sampleRate = 22050;
  clip.channels = 1;
  clip.picture = &IntroPicture;
  return clip;
}

bool WriteSampleIntroClip(const std::filesystem::path& root, std::string& error) {
  const std::vector<std::uint8_t> bytes = WriteAviClip(SampleIntroClip(), error);
  // No bytes means the encoding failed and `error` is already set, so no file is written.
  return !bytes.empty() && WriteTreeFile(root / "Resources/Videos/QMR.avi", bytes, error);
}

} // namespace tools
