#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// The HUD's pictures of the sample tree, as the HUD names them under the texture
// folder ("HudImages/HudGun.png", "#zv_2D_RedPatienceBar_PH.tga", ...); the logo is the
// front end's and is not among them.
std::vector<std::string> SampleHudPictureNames();

// Writes every one of them into <root>/Resources/Textures (with their sub-folders); false
// with `error` on the first file that cannot be written.
bool WriteSampleHudArt(const std::filesystem::path& root, std::string& error);

} // namespace tools
