#pragma once

#include "tools/formats/MebSkinnedWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// The hero as a box 18 across and 40 high on three joints: "root", the gun's
// "joint101" and the hand's "joint120" (both bound at (6, 25, 8) from the root and
// posed at (6, `jointHeight`, 8)), held still for the clip's length. A mesh without the
// two joints when `joints` is false.
SkinnedMeb HeroSkinnedMeb(double clipLength = 1.0, float jointHeight = 25.0f, bool joints = true);

// The hero's files under Meshes, by name: its 41 clips (each the same box, lasting
// `clipLength` s, the whistle's 0.5 s longer), the gun, the pudding cup and the slot-machine preview (the
// sombrero comes with the retirees).
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> HeroMeshFiles(double clipLength = 1.0);

// Writes HeroMeshFiles under `meshes` (made when missing); false with `error` on the
// first file that cannot be written.
bool WriteHeroMeshes(const std::filesystem::path& meshes, std::string& error);

} // namespace tools
