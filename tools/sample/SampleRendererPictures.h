#pragma once
// The two pictures the deferred renderer loads at start, whatever state comes first:
// the loading picture and the overlay (shown only when asked), in the texture folder.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/formats/PngWriter.h"

namespace tools {

// The names under <root>/Resources/Textures, as the renderer asks for them.
std::vector<std::string> SampleRendererPictureNames();

RgbaImage SampleLoadingPicture(); // 512 x 512
RgbaImage SampleOverlayPicture(); // 256 x 256

// Writes both; false with `error` on the first that cannot be written.
bool WriteSampleRendererPictures(const std::filesystem::path& root, std::string& error);

} // namespace tools
