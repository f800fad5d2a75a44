#pragma once

#include "tools/formats/PngWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// The picture as an uncompressed 32-bit TGA file's bytes; empty for a picture without
// pixels.
std::vector<std::uint8_t> WriteTga(const RgbaImage& image);
// Writes it to `path`; false with `error` set when it cannot be written.
bool WriteTgaFile(const std::filesystem::path& path, const RgbaImage& image, std::string& error);

} // namespace tools
