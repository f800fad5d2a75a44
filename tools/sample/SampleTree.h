#pragma once
// The whole sample resource tree the game runs on: the folders, the effect files, the
// effect scripts and their pictures, the menus', HUD's and tutorial's art, the levels,
// the meshes, the credits, the two sound banks, the renderer's pictures and the intro
// video. The game runs with <root>/Bin as its working folder.

#include <filesystem>
#include <string>

namespace tools {

// Writes every file of the tree under `root`, leaving alone those whose bytes would
// not change; false with `error` on the first that cannot be written.
bool WriteSampleTree(const std::filesystem::path& root, std::string& error);

} // namespace tools
