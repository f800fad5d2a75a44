#pragma once

#include "engine/render/BitmapFontFile.h"

#include <cstdint>

// A loaded bitmap font: its page texture and the widths of the characters that have
// glyphs. Entry 0 is the file's base character, which the text layout takes to be the
// space (code 32); codes outside the hundred that follow have no glyph.
struct CFontRecord {
  static constexpr std::size_t kMaxName = 100;
  static constexpr unsigned char kFirstGlyph = 32;

  // True for the character codes 32 to 131, which have a glyph and a width.
  static bool HasGlyph(unsigned char code) {
    return code >= kFirstGlyph && static_cast<std::size_t>(code - kFirstGlyph) < kFontWidthCount;
  }
  // The width of a character; 0 for a code without a glyph.
  std::uint8_t Width(unsigned char code) const { return HasGlyph(code) ? widths[code - kFirstGlyph] : 0; }

  std::int32_t textureIndex = -1;
  std::uint8_t widths[kFontWidthCount] = {};
  char fontFile[kMaxName] = {};
  char textureFile[kMaxName] = {};
  std::int32_t useCount = 1;
};
