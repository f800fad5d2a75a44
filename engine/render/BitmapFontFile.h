#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

// A font record holds the widths of this many characters from the file's base
// character on.
inline constexpr std::size_t kFontWidthCount = 100;

// The most of a font file the reader looks at: the widths of the largest base
// character end here; the glyph page that follows is the texture's business.
inline constexpr std::size_t kFontReadBytes = 20 + 127 + kFontWidthCount;

struct BitmapFontData {
  std::int8_t baseCharacter = 0;
  std::array<std::uint8_t, kFontWidthCount> widths{};
};

// Reads a ".bff" font: the magic bytes 0xBF 0xF2, the base character at offset 19 and
// the 100 widths from offset 20 + base character. Refused with a reason in `error`:
// other magic bytes, a negative base character, a file too short for the widths.
bool ReadBitmapFont(std::span<const std::uint8_t> bytes, BitmapFontData& out, std::string& error);
