#pragma once

#include "tools/formats/AABBCollisionWriter.h"
#include "tools/formats/LevelGeometryWriter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// The tutorial's level: four walls of the sample rooms' height round a floor from x
// -100 to 100 and z -100 to 400 (the follow view behind the hero's start at z 300
// stands inside it), the end line at (0, 0, -50) with four rows of slots,
// its exit point and exit door, and no doors or spawn points (the tutorial makes its
// retirees itself). The file written has the sample ground under the walls.
LevelGeometryFile SampleTutorialLevel();
// Its walls as collision boxes (not the ground).
std::vector<AABBCollisionBox> SampleTutorialCollisionBoxes();

// The tutorial's 23 pictures as it names them under the texture folder:
// "Tutorial/tutorialBar.png", the two portraits, then the captions in order.
const std::vector<std::string>& SampleTutorialPictureNames();

// The four prop meshes the tutorial places, as it names them from the working folder
// ("../resources/Levels/Level1/SM_Table_02.meb", ...).
const std::vector<std::string>& SampleTutorialPropNames();

// Under <root>/Resources: the level "Levels/Tutorial/A/Level.meb" with its
// ".AABBcollision" and ".lighting" companions, the four prop meshes under
// "Levels/Level1" and the pictures under "Textures/Tutorial" (each a labelled panel).
// Makes the folders; false with `error` on the first file that cannot be written.
bool WriteSampleTutorialTree(const std::filesystem::path& root, std::string& error);

} // namespace tools
