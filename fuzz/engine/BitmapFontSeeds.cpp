// Seeds of fuzz_bitmap_font: fonts from the tools' writer with the base characters at
// both ends of the range the reader accepts and in between, one with its glyph page.
#include <string>

#include "engine/render/BitmapFontFile.h"
#include "fuzz/support/SeedSet.h"
#include "tools/formats/BffWriter.h"

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith(FileReader(ReadBitmapFont));
  seeds.Add("base32", tools::WriteBff(tools::SampleBff()));
  for (const std::int8_t base : {0, 127}) {
    tools::Bff font = tools::SampleBff();
    font.baseCharacter = base;
    seeds.Add("base" + std::to_string(base), tools::WriteBff(font));
  }
  tools::Bff paged = tools::SampleBff();
  paged.pageWidth = paged.pageHeight = 16;
  paged.cellWidth = paged.cellHeight = 4;
  paged.bitsPerPixel = 8;
  paged.glyphs.assign(16 * 16, 0x80);
  seeds.Add("with-glyphs", tools::WriteBff(paged));
}
