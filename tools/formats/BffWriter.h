#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tools {

// A ".bff" bitmap font as written: magic 0xBF 0xF2, 17 header bytes the game does not
// read, the base character, a width per character code, then the glyph bytes.
struct Bff {
  std::uint8_t magic[2] = {0xBF, 0xF2};
  std::uint32_t pageWidth = 512;
  std::uint32_t pageHeight = 512;
  std::uint32_t cellWidth = 48;
  std::uint32_t cellHeight = 48;
  std::uint8_t bitsPerPixel = 32;
  std::int8_t baseCharacter = 32;
  std::array<std::uint8_t, 256> widths{};
  std::vector<std::uint8_t> glyphs; // appended as they are
};

std::vector<std::uint8_t> WriteBff(const Bff& font);

// Base 32 and width (code % 50) + 1 for every code, so each entry tells its code.
Bff SampleBff();

} // namespace tools
