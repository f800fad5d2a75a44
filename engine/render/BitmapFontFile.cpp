/*
 * Parses a font's base character and widths from memory by seeking to fixed offsets, stopping with
 * a reason at the first failed check.
 */
#include "engine/render/BitmapFontFile.h"

#include "platform/system/ByteReader.h"

namespace {

constexpr std::uint8_t kMagic0 = 0xBF;
constexpr std::uint8_t kMagic1 = 0xF2;
constexpr std::size_t kBaseOffset = 19;
constexpr std::size_t kWidthTableOffset = 20;

} // namespace

bool ReadBitmapFont(std::span<const std::uint8_t> bytes, BitmapFontData& out, std::string& error) {
  out = {};
  plat::ByteReader r(bytes);
  std::uint8_t magic0 = 0;
  std::uint8_t magic1 = 0;
  if (!r.U8(magic0) || !r.U8(magic1) || magic0 != kMagic0 || magic1 != kMagic1) {
    error = "the file does not begin with the font's magic bytes";
    return false;
  }
  std::int8_t base = 0;
  if (!r.Seek(kBaseOffset) || !r.I8(base)) {
    error = "the file ends before its base character";
    return false;
  }
  if (base < 0) {
    error = "the base character is negative";
    return false;
  }
  // Base 32 puts the widths at bytes 52 to 151; the sign check above keeps the cast from wrapping
  // to a huge offset.
  if (!r.Seek(kWidthTableOffset + static_cast<std::size_t>(base)) ||
      !r.Bytes(out.widths.data(), kFontWidthCount)) {
    error = "the file ends inside its width table";
    return false;
  }
  // Set last, so a refused file leaves it 0.
  out.baseCharacter = base;
  return true;
}
