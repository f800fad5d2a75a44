/*
 * Lays a font out as bytes, field by field in a fixed order, and builds a sample font with varied
 * widths.
 */
#include "tools/formats/BffWriter.h"

#include "platform/system/ByteWriter.h"

namespace tools {

std::vector<std::uint8_t> WriteBff(const Bff& font) {
  plat::ByteWriter w;
  w.U8(font.magic[0]).U8(font.magic[1]);
  w.U32(font.pageWidth).U32(font.pageHeight).U32(font.cellWidth).U32(font.cellHeight);
  w.U8(font.bitsPerPixel);
  w.I8(font.baseCharacter);
  w.Bytes(font.widths.data(), font.widths.size());
  w.Bytes(font.glyphs.data(), font.glyphs.size());
  return w.Take();
}

Bff SampleBff() {
  Bff font;
  for (std::size_t code = 0; code < font.widths.size(); ++code) {
    // Widths run from 1 to 50 and repeat: code 49 gets 50, code 50 gets 1.
    font.widths[code] = static_cast<std::uint8_t>(code % 50 + 1);
  }
  return font;
}

} // namespace tools
