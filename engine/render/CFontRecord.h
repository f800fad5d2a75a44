#pragma once

#include "engine/render/BitmapFontFile.h"

#include <cstdint>

// A loaded bitmap font: its page texture and the widths of the characters that have
// glyphs. Entry 0, and the page's first cell, is the file's base character (the space,
// code 32, in the game's own fonts); codes outside the hundred from it have no glyph.
struct CFontRecord {
  static constexpr std::size_t kMaxName = 100;
  static constexpr unsigned char kSpace = 32;

  // True for the hundred character codes from the base character on.
  bool HasGlyph(unsigned char code) const {
    return code >= firstCode && static_cast<std::size_t>(code - firstCode) < kFontWidthCount;
  }
  // The page cell and width entry of a code that has a glyph.
  std::size_t GlyphOf(unsigned char code) const { return static_cast<std::size_t>(code - firstCode); }
  // The width of a character; 0 for a code without a glyph.
  std::uint8_t Width(unsigned char code) const { return HasGlyph(code) ? widths[GlyphOf(code)] : 0; }

  std::int32_t textureIndex = -1;
  std::uint8_t widths[kFontWidthCount] = {};
  char fontFile[kMaxName] = {};
  char textureFile[kMaxName] = {};
  std::int32_t useCount = 1;
  // The file's base character: a font made from another first character than the space
  // lays its glyphs out from that one, and a text in it reads each code from there.
  unsigned char firstCode = kSpace;
};
