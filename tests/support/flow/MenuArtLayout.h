#pragma once

#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CFontRecord.h"

#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace quill::test {

// Where the menus' texts and pictures land on the screen, as the renderer draws them,
// and where a screen picture's own drawing (a title) lands: for tests that a picture of
// the sample tree leaves room for what the game draws over it.

// A rectangle of screen pixels, right and bottom excluded.
struct ScreenBox {
  float left, top, right, bottom;
  bool Empty() const { return right <= left || bottom <= top; }
  bool Meets(const ScreenBox& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

inline std::string Describe(const ScreenBox& b) {
  return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ") to (" + std::to_string(b.right) +
         ", " + std::to_string(b.bottom) + ")";
}

// Where the text renderer puts a text's glyphs on a w x h screen: each glyph a square of
// twice the size, its centre 1.2 sizes right of and above the pen, the pen moving by the
// spacing and the glyph's width at this size.
inline ScreenBox DrawnText(const CBitTextRecord& text, const CFontRecord& font, float w, float h) {
  const float reach = text.size * 48.0f / 40.0f;
  const float centreY = text.y * h + text.yOffset - reach;
  const float firstX = text.x * w + text.xOffset + reach;
  float pen = 0.0f;
  float lastX = firstX;
  for (std::size_t i = 0; i < CBitTextRecord::kMaxText && text.text[i] != '\0'; ++i) {
    const auto code = static_cast<unsigned char>(text.text[i]);
    lastX = firstX + pen;
    pen += text.spacing + text.size / 40.0f * static_cast<float>(font.Width(code));
  }
  return {firstX - text.size, centreY - text.size, lastX + text.size, centreY + text.size};
}

// The same for a text that may run over several lines and be turned: the renderer
// turns each glyph's square about the screen's centre by the text's angle (radians,
// counter-clockwise as seen); the box holds every turned square.
inline ScreenBox DrawnTurnedText(const CBitTextRecord& text, const CFontRecord& font, float w, float h) {
  constexpr float kLineSpacing = 1.4f;
  const float reach = text.size * 48.0f / 40.0f;
  const float c = std::cos(text.angle);
  const float s = std::sin(text.angle);
  ScreenBox box{w, h, 0.0f, 0.0f};
  float penX = 0.0f;
  float penY = 0.0f;
  for (std::size_t i = 0; i < CBitTextRecord::kMaxText && text.text[i] != '\0'; ++i) {
    const auto code = static_cast<unsigned char>(text.text[i]);
    if (code == '\n') {
      penY += text.size * kLineSpacing;
      penX = 0.0f;
      continue;
    }
    if (!font.HasGlyph(code)) {
      penX += text.spacing;
      continue;
    }
    // The glyph's centre from the screen's centre, y up.
    const float cx = text.x * w + penX - w / 2.0f + reach + text.xOffset;
    const float cy = h / 2.0f - (text.y * h + penY) + reach - text.yOffset;
    for (const float dx : {-text.size, text.size}) {
      for (const float dy : {-text.size, text.size}) {
        const float x = w / 2.0f + (cx + dx) * c - (cy + dy) * s;
        const float y = h / 2.0f - ((cx + dx) * s + (cy + dy) * c);
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
      }
    }
    penX += text.spacing + text.size / 40.0f * static_cast<float>(font.Width(code));
  }
  return box;
}

// A font's page as its alpha: the glyph cells whose ink shows where a glyph's square
// is drawn.
struct FontPage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;
};

// A picture file's pixels, each one RGBA word as it lies in memory; none (and a test
// failure) when the file cannot be read.
struct PicturePixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgba;
  std::uint32_t At(int x, int y) const {
    return rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  std::uint8_t AlphaAt(std::size_t i) const {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &rgba[i], 4);
    return bytes[3];
  }
};

inline PicturePixels LoadPicturePixels(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  PicturePixels picture;
  int channels = 0;
  stbi_uc* const pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &picture.width,
                                                &picture.height, &channels, 4);
  EXPECT_NE(pixels, nullptr) << file;
  if (pixels == nullptr) {
    return {};
  }
  picture.rgba.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  std::memcpy(picture.rgba.data(), pixels, picture.rgba.size() * 4);
  stbi_image_free(pixels);
  return picture;
}

// `box`, in the pixels of a w x h picture, where it lands once the picture is stretched
// over `onto`.
inline ScreenBox Stretched(const ScreenBox& box, int w, int h, const ScreenBox& onto) {
  const float sx = (onto.right - onto.left) / static_cast<float>(w);
  const float sy = (onto.bottom - onto.top) / static_cast<float>(h);
  return {onto.left + box.left * sx, onto.top + box.top * sy, onto.left + box.right * sx,
          onto.top + box.bottom * sy};
}

inline FontPage LoadFontPage(const std::filesystem::path& file) {
  const PicturePixels picture = LoadPicturePixels(file);
  FontPage page;
  page.width = picture.width;
  page.height = picture.height;
  page.alpha.resize(picture.rgba.size());
  for (std::size_t i = 0; i < page.alpha.size(); ++i) {
    page.alpha[i] = picture.AlphaAt(i);
  }
  return page;
}

// The widths of a ".bff" font file, read as the game reads them. A test that measures a
// face of its own reads it here: the game's font table keeps the first file of a name
// it loaded in this process, whatever a later test wrote under that name.
inline CFontRecord ReadFontFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  BitmapFontData data;
  std::string error;
  CFontRecord font;
  EXPECT_TRUE(ReadBitmapFont(
      std::span<const std::uint8_t>(bytes.data(), std::min(bytes.size(), kFontReadBytes)), data, error))
      << file << ": " << error;
  std::memcpy(font.widths, data.widths.data(), kFontWidthCount);
  return font;
}

// Where a one-line, unturned text's ink lands on a w x h screen: each glyph's square
// shows 47 of the 48 pixels of its cell of the page (ten cells a row, from the space
// on), so the ink of the cell, scaled onto the square, is what the eye sees of it.
inline ScreenBox DrawnInk(const CBitTextRecord& text, const CFontRecord& font, const FontPage& page, float w,
                          float h) {
  constexpr int kCell = 48;
  constexpr float kSampled = 47.0f;
  const float reach = text.size * 48.0f / 40.0f;
  const float perPixel = 2.0f * text.size / kSampled;
  ScreenBox box{w, h, 0.0f, 0.0f};
  float pen = 0.0f;
  for (std::size_t i = 0; i < CBitTextRecord::kMaxText && text.text[i] != '\0'; ++i) {
    const auto code = static_cast<unsigned char>(text.text[i]);
    if (!font.HasGlyph(code)) {
      pen += text.spacing;
      continue;
    }
    const int glyph = static_cast<int>(font.GlyphOf(code));
    const int cellX = glyph % 10 * kCell;
    const int cellY = glyph / 10 * kCell;
    const float left = text.x * w + text.xOffset + reach + pen - text.size;
    const float top = text.y * h + text.yOffset - reach - text.size;
    for (int y = 0; y < static_cast<int>(kSampled); ++y) {
      for (int x = 0; x < static_cast<int>(kSampled); ++x) {
        const int px = cellX + x;
        const int py = cellY + y;
        if (px < page.width && py < page.height &&
            page.alpha[static_cast<std::size_t>(py) * static_cast<std::size_t>(page.width) +
                       static_cast<std::size_t>(px)] != 0) {
          box = {std::min(box.left, left + static_cast<float>(x) * perPixel),
                 std::min(box.top, top + static_cast<float>(y) * perPixel),
                 std::max(box.right, left + static_cast<float>(x + 1) * perPixel),
                 std::max(box.bottom, top + static_cast<float>(y + 1) * perPixel)};
        }
      }
    }
    pen += text.spacing + text.size / 40.0f * static_cast<float>(font.Width(code));
  }
  return box;
}

// The part of `picture`, stretched over `onto`, inside its border on `ground`: the rows
// and columns drawn over more than half their length, from each edge inward.
inline ScreenBox InsideBorderOn(const PicturePixels& picture, std::uint32_t ground, const ScreenBox& onto) {
  const int pw = picture.width;
  const int ph = picture.height;
  const auto colour = [&picture](int x, int y) { return picture.At(x, y); };
  const auto borderColumn = [&](int x) {
    int ink = 0;
    for (int y = 0; y < ph; ++y) {
      ink += colour(x, y) != ground;
    }
    return ink * 2 > ph;
  };
  const auto borderRow = [&](int y) {
    int ink = 0;
    for (int x = 0; x < pw; ++x) {
      ink += colour(x, y) != ground;
    }
    return ink * 2 > pw;
  };
  // From each edge: past the ground outside the border, then past the border.
  int left = 0, right = pw, top = 0, bottom = ph;
  while (left < pw / 2 && !borderColumn(left))
    ++left;
  while (left < pw / 2 && borderColumn(left))
    ++left;
  while (right > pw / 2 && !borderColumn(right - 1))
    --right;
  while (right > pw / 2 && borderColumn(right - 1))
    --right;
  while (top < ph / 2 && !borderRow(top))
    ++top;
  while (top < ph / 2 && borderRow(top))
    ++top;
  while (bottom > ph / 2 && !borderRow(bottom - 1))
    --bottom;
  while (bottom > ph / 2 && borderRow(bottom - 1))
    --bottom;
  return Stretched(ScreenBox{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                             static_cast<float>(bottom)},
                   pw, ph, onto);
}

// The part of the picture in `file`, stretched over `onto`, inside its border, its
// ground the colour at the middle of the picture.
inline ScreenBox PictureInsideBorder(const std::filesystem::path& file, const ScreenBox& onto) {
  const PicturePixels picture = LoadPicturePixels(file);
  if (picture.rgba.empty()) {
    return {};
  }
  return InsideBorderOn(picture, picture.At(picture.width / 2, picture.height / 2), onto);
}

// A sprite without a pivot on a w x h screen: centred on (x, 1 + y) of it, y counted
// down.
inline ScreenBox DrawnSprite(const C2DRenderInstance& sprite, float w, float h) {
  const float cx = sprite.x * w;
  const float cy = (1.0f + sprite.y) * h;
  return {cx - sprite.width / 2.0f, cy - sprite.height / 2.0f, cx + sprite.width / 2.0f,
          cy + sprite.height / 2.0f};
}

// What the picture in `file` draws on its ground apart from its border, once the
// picture is stretched over `onto`: the ground is its most common colour, and the
// border the rows and columns that are drawn over more than half their length.
inline ScreenBox PictureInkInside(const std::filesystem::path& file, const ScreenBox& onto) {
  const PicturePixels picture = LoadPicturePixels(file);
  if (picture.rgba.empty()) {
    return {};
  }
  const int pw = picture.width;
  const int ph = picture.height;
  const auto colour = [&picture](int x, int y) { return picture.At(x, y); };
  std::map<std::uint32_t, std::size_t> counts;
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      ++counts[colour(x, y)];
    }
  }
  const std::uint32_t ground =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  std::vector<int> inkInRow(static_cast<std::size_t>(ph));
  std::vector<int> inkInColumn(static_cast<std::size_t>(pw));
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      if (colour(x, y) != ground) {
        ++inkInRow[static_cast<std::size_t>(y)];
        ++inkInColumn[static_cast<std::size_t>(x)];
      }
    }
  }
  int left = pw, top = ph, right = 0, bottom = 0;
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      const bool border =
          inkInRow[static_cast<std::size_t>(y)] * 2 > pw || inkInColumn[static_cast<std::size_t>(x)] * 2 > ph;
      if (colour(x, y) != ground && !border) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
    }
  }
  if (right <= left) {
    return {};
  }
  return Stretched(ScreenBox{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                             static_cast<float>(bottom)},
                   pw, ph, onto);
}

// A picture's ground: its most common colour.
inline std::uint32_t PictureGround(const PicturePixels& picture) {
  std::map<std::uint32_t, std::size_t> counts;
  for (const std::uint32_t c : picture.rgba) {
    ++counts[c];
  }
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// The bounds of the pixels of `picture` that `keep` accepts, in the picture's own
// pixels; empty when it accepts none.
template <class Keep>
ScreenBox PixelBoundsWhere(const PicturePixels& picture, Keep keep) {
  int left = picture.width, top = picture.height, right = 0, bottom = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (keep(picture.At(x, y))) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
    }
  }
  if (right <= left) {
    return {};
  }
  return ScreenBox{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                   static_cast<float>(bottom)};
}

// The bounds of the pixels of `picture` that `keep` accepts, stretched over `onto`;
// empty when it accepts none.
template <class Keep>
ScreenBox PicturePixelsWhere(const PicturePixels& picture, const ScreenBox& onto, Keep keep) {
  const ScreenBox bounds = PixelBoundsWhere(picture, keep);
  return bounds.Empty() ? ScreenBox{} : Stretched(bounds, picture.width, picture.height, onto);
}

inline std::uint8_t AlphaOf(std::uint32_t rgba) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &rgba, 4);
  return bytes[3];
}

// Everything the picture in `file` draws on its ground, its border included, once the
// picture is stretched over `onto`.
inline ScreenBox PictureInk(const std::filesystem::path& file, const ScreenBox& onto) {
  const PicturePixels picture = LoadPicturePixels(file);
  if (picture.rgba.empty()) {
    return {};
  }
  const std::uint32_t ground = PictureGround(picture);
  return PicturePixelsWhere(picture, onto, [ground](std::uint32_t c) { return c != ground; });
}

// The same as PictureInsideBorder for a picture whose middle may hold its own drawing:
// the ground is its most common colour.
inline ScreenBox PictureInsideFrame(const std::filesystem::path& file, const ScreenBox& onto) {
  const PicturePixels picture = LoadPicturePixels(file);
  if (picture.rgba.empty()) {
    return {};
  }
  return InsideBorderOn(picture, PictureGround(picture), onto);
}

// The part of a picture that shows at all (alpha above 0), in its own pixels: read
// once, it lands wherever the picture is drawn. A test that follows a picture over many
// frames reads the file once rather than at every frame.
struct PictureShown {
  ScreenBox pixels{};
  int width = 0;
  int height = 0;
  ScreenBox Over(const ScreenBox& onto) const {
    return pixels.Empty() ? ScreenBox{} : Stretched(pixels, width, height, onto);
  }
};

inline PictureShown ReadPictureShown(const std::filesystem::path& file) {
  const PicturePixels picture = LoadPicturePixels(file);
  if (picture.rgba.empty()) {
    return {};
  }
  return {PixelBoundsWhere(picture, [](std::uint32_t c) { return AlphaOf(c) != 0; }), picture.width,
          picture.height};
}

// The part of the picture in `file` that shows at all (alpha above 0), stretched over
// `onto`.
inline ScreenBox PictureShownPart(const std::filesystem::path& file, const ScreenBox& onto) {
  return ReadPictureShown(file).Over(onto);
}

// How far from the middle of `onto` the shown pixels of the picture in `file` reach
// once it is stretched over `onto`, in screen pixels: what a picture turned about its
// middle may cover at any angle.
inline float PictureShownReach(const std::filesystem::path& file, const ScreenBox& onto) {
  const PicturePixels picture = LoadPicturePixels(file);
  const float sx = (onto.right - onto.left) / static_cast<float>(std::max(1, picture.width));
  const float sy = (onto.bottom - onto.top) / static_cast<float>(std::max(1, picture.height));
  float reach = 0.0f;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (AlphaOf(picture.At(x, y)) == 0) {
        continue;
      }
      // The pixel's corner farthest from the middle.
      for (const int cx : {x, x + 1}) {
        for (const int cy : {y, y + 1}) {
          const float dx = (static_cast<float>(cx) - static_cast<float>(picture.width) / 2.0f) * sx;
          const float dy = (static_cast<float>(cy) - static_cast<float>(picture.height) / 2.0f) * sy;
          reach = std::max(reach, std::hypot(dx, dy));
        }
      }
    }
  }
  return reach;
}

// What a picture shows under a part of the screen: its least opaque, its most luminous
// and its least luminous pixel there (relative luminance, 0 black to 1 white).
struct GroundUnder {
  std::uint8_t leastAlpha = 255;
  float mostLuminance = 0.0f;
  float leastLuminance = 1.0f;
};

inline float RelativeLuminance(std::uint32_t rgba) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &rgba, 4);
  const auto linear = [](std::uint8_t v) {
    const float c = static_cast<float>(v) / 255.0f;
    return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * linear(bytes[0]) + 0.7152f * linear(bytes[1]) + 0.0722f * linear(bytes[2]);
}

inline GroundUnder PictureUnder(const std::filesystem::path& file, const ScreenBox& onto,
                                const ScreenBox& part) {
  const PicturePixels picture = LoadPicturePixels(file);
  GroundUnder under;
  if (picture.rgba.empty()) {
    return under;
  }
  const float sx = static_cast<float>(picture.width) / (onto.right - onto.left);
  const float sy = static_cast<float>(picture.height) / (onto.bottom - onto.top);
  const int x0 = std::max(0, static_cast<int>(std::floor((part.left - onto.left) * sx)));
  const int x1 = std::min(picture.width, static_cast<int>(std::ceil((part.right - onto.left) * sx)));
  const int y0 = std::max(0, static_cast<int>(std::floor((part.top - onto.top) * sy)));
  const int y1 = std::min(picture.height, static_cast<int>(std::ceil((part.bottom - onto.top) * sy)));
  if (x0 >= x1 || y0 >= y1) {
    under.leastAlpha = 0; // nothing of the picture there
    return under;
  }
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      under.leastAlpha = std::min(under.leastAlpha, AlphaOf(picture.At(x, y)));
      under.mostLuminance = std::max(under.mostLuminance, RelativeLuminance(picture.At(x, y)));
      under.leastLuminance = std::min(under.leastLuminance, RelativeLuminance(picture.At(x, y)));
    }
  }
  return under;
}

// The contrast of white text over a ground of this relative luminance (1 to 21; 4.5
// is what body text needs to be read with ease).
inline float ContrastWithWhite(float luminance) {
  return 1.05f / (luminance + 0.05f);
}

// The same for black text.
inline float ContrastWithBlack(float luminance) {
  return (luminance + 0.05f) / 0.05f;
}

// Whether `inner` lies inside `outer`.
inline bool Inside(const ScreenBox& inner, const ScreenBox& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

} // namespace quill::test
