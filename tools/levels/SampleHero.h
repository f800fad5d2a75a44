#pragma once

#include "tools/formats/MebSkinnedWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// The hero as a figure 21 high and 11 across (legs, body, arms and head), of the size
// the sample tree's follow view is made for: it looks at 10 over the hero's feet from
// 35 over them, 70 behind, so the figure stands low in the picture with the room ahead
// above it.
inline constexpr float kHeroHeight = 21.0f;
// Where its hands are: the gun's and the hand's joints are bound there.
inline constexpr float kHeroHandHeight = 10.0f;

// The hero's mesh on three joints: "root", the gun's "joint101" and the hand's
// "joint120" (both bound at (6, kHeroHandHeight, 8) from the root and posed at (6,
// `jointHeight`, 8)), held still for the clip's length. A mesh without the two joints
// when `joints` is false.
SkinnedMeb HeroSkinnedMeb(double clipLength = 1.0, float jointHeight = kHeroHandHeight, bool joints = true);

// The hero's files under Meshes, by name: its 41 clips (each the same figure, lasting
// `clipLength` s, the whistle's 0.5 s longer), the gun, the pudding cup and the slot-machine preview (the
// sombrero comes with the retirees).
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> HeroMeshFiles(double clipLength = 1.0);

// Writes HeroMeshFiles under `meshes` (made when missing); false with `error` on the
// first file that cannot be written.
bool WriteHeroMeshes(const std::filesystem::path& meshes, std::string& error);

} // namespace tools
