#pragma once

#include "tools/media/AviClipWriter.h"

#include <filesystem>
#include <string>

namespace tools {

// The intro video the game plays first: three seconds at 25 pictures a second, 320 x 240,
// of the game's name over a dusk sky whose light bands drift right, with a bar along
// the bottom that fills as the clip plays; its sound a 440 Hz tone for the whole clip.
AviClip SampleIntroClip();

// Writes it into <root>/Resources/Videos/QMR.avi (MJPEG pictures, PCM sound); false with
// `error` when it cannot be encoded or written.
bool WriteSampleIntroClip(const std::filesystem::path& root, std::string& error);

} // namespace tools
