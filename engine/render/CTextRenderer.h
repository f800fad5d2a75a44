#pragma once

#include <cstdint>

// The bitmap texts of one sprite layer, drawn by the frame right after that layer's
// sprites. It draws no text yet: the glyph quads and their pass come with the fonts'
// renderer, in the place the frame already calls.
class CTextRenderer {
public:
  void DrawTexts(std::uint8_t /*layer*/) {}
};
