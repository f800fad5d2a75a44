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
    if (!CFontRecord::HasGlyph(code)) {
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
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  int pw = 0, ph = 0, channels = 0;
  stbi_uc* const pixels =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &pw, &ph, &channels, 4);
  EXPECT_NE(pixels, nullptr) << file;
  if (pixels == nullptr) {
    return {};
  }
  const auto colour = [&](int x, int y) {
    std::uint32_t c = 0;
    std::memcpy(&c, pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(pw) + x) * 4, 4);
    return c;
  };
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
  stbi_image_free(pixels);
  if (right <= left) {
    return {};
  }
  const float sx = (onto.right - onto.left) / static_cast<float>(pw);
  const float sy = (onto.bottom - onto.top) / static_cast<float>(ph);
  return {onto.left + static_cast<float>(left) * sx, onto.top + static_cast<float>(top) * sy,
          onto.left + static_cast<float>(right) * sx, onto.top + static_cast<float>(bottom) * sy};
}

} // namespace quill::test
