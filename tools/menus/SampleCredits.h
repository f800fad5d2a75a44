#pragma once

#include <filesystem>
#include <string>

namespace tools {

// The credits screen's texts: <root>/Resources/Scripts/Credits.txt (paragraphs with
// headings, a block of two pictures) and the hidden second text TROLOLOLO.txt, with the
// credits' pictures in <root>/Resources/Textures. False with `error` on the first file
// that cannot be written.
bool WriteSampleCredits(const std::filesystem::path& root, std::string& error);

// The credits file's text as written.
std::string SampleCreditsText();
std::string SampleAlternativeCreditsText();

} // namespace tools
