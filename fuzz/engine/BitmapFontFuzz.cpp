/*
 * Feeds raw input to ReadBitmapFont and ignores the result: a refused font is no failure.
 */
#include "engine/render/BitmapFontFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BitmapFontData out;
  std::string error;
  ReadBitmapFont(std::span<const std::uint8_t>(data, size), out, error);
  return 0;
}
