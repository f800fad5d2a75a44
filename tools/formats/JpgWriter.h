#pragma once

#include "tools/formats/PngWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// The picture as a baseline JPEG file's bytes at the given quality (1 to 100), alpha
// dropped; empty for a picture without pixels.
std::vector<std::uint8_t> WriteJpg(const RgbaImage& image, int quality = 90);
// Writes it to `path`; false with `error` set when it cannot be written.
bool WriteJpgFile(const std::filesystem::path& path, const RgbaImage& image, std::string& error);

} // namespace tools
