#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// The items' files, by path under Resources: the energy drink, the whistle and the
// laser pointer in the hand, the laser's beam piece (one unit long along z) and the
// slot machine among the level's meshes, and the armor suit (the hero's skinned box
// with its hand joint "joint101", idle and an attack clip of `attackLength` s) with its
// hammer.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> ItemMeshFiles(double attackLength = 1.0);

// Writes ItemMeshFiles under `resources`; false with `error` on the first file that
// cannot be written.
bool WriteItemMeshes(const std::filesystem::path& resources, std::string& error);

} // namespace tools
