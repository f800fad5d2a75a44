#pragma once

#include "tools/formats/BffWriter.h"
#include "tools/formats/PngWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tools {

// A bitmap font drawn from a small built-in face: the page (10 x 10 cells of 48 pixels,
// character 32 + n in cell n, white glyphs on a clear ground) and its ".bff" file with
// each character's advance for 40-pixel glyphs. `scale` is the face's pixel size in
// page pixels; `slant` leans the glyphs (page pixels per glyph height); `gap` is the
// face pixels each advance holds after its glyph (0: the advance ends with the glyph);
// `widthScale`, when above 0, is the face's pixel width in page pixels, for a face
// narrower or wider than it is tall.
struct SampleFont {
  Bff file;
  RgbaImage page{512, 512};
};
SampleFont MakeSampleFont(int scale, int slant, int gap = 1, int widthScale = 0);

// Writes the front end's pictures (the menu's logo, board and screen frames, the mouse
// pointer, the controls picture, the options and pause backgrounds, the splash logos in
// PNG, the options' slider bar and knob in TGA, the studio logo in JPEG) into
// <root>/Resources/Textures and its two fonts into <root>/Resources/Fonts;
// false with `error` on the first file that cannot be written.
bool WriteSampleMenuArt(const std::filesystem::path& root, std::string& error);

// The colour (RGBA) of the item shop board's title, drawn in no other place on the board.
inline constexpr std::uint8_t kItemShopTitleColour[4] = {250, 240, 220, 255};

} // namespace tools
