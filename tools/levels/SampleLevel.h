#pragma once

#include "tools/formats/AABBCollisionWriter.h"
#include "tools/formats/IniWriter.h"
#include "tools/formats/LevelGeometryWriter.h"
#include "tools/formats/SpawnTableWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// The name under which a placement of `type` finds its mesh: "Props/Prop<type>.meb"
// (under the level folder).
std::string PropMeshName(std::int32_t type);

// A name table of `count` entries: entry 0 "Unused", entry t the prop mesh of type t.
std::vector<std::optional<std::string>> PropNames(std::int32_t count);

// A small box, 10 across and 10 high, standing on the origin.
StaticMeb PropMesh();

// RoomOfFourWalls with one placement of each of `types`, in that order, on a grid over
// the floor, none at the origin: the i-th at x = -85 + 20 (i % 9), z = -85 + 20 (i / 9),
// facing +z.
LevelGeometryFile RoomWithPlacements(const std::vector<std::int32_t>& types);

// The four walls of RoomOfFourWalls as collision boxes.
std::vector<AABBCollisionBox> RoomCollisionBoxes();
// The boxes of `room`'s wall meshes (each mesh a box whose first vertex is its minimum
// corner and last its maximum) as collision boxes.
std::vector<AABBCollisionBox> WallCollisionBoxes(const LevelGeometryFile& room);

// `room` with every wall vertex above the ground raised to the sample rooms' wall
// height, 60: the follow view looks down at the hero from 35 up, yet the top of its
// picture rises a few degrees above level, and over walls of 40 it would see past the
// far wall into nothing. (The rooms have no ceiling: the overview looks down into them
// from high above, and a level's meshes show both their faces.)
LevelGeometryFile WithSampleWallHeight(LevelGeometryFile room);

// `level` with a floor mesh "floor" at y = 0 appended under its meshes, reaching 300
// beyond them on every side, textured "Textures/floor.png". It reaches past where the
// follow view can stand when it backs out through a wall, since the camera hides a
// level mesh one of whose sides lies between the hero and the eye. It belongs in no
// collision file: nothing walks into it.
LevelGeometryFile WithSampleGround(LevelGeometryFile level);

// The placement types the level loader builds something for, and those it hands to
// the state that owns the level (which build nothing without one).
const std::vector<std::int32_t>& BuiltPlacementTypes();
const std::vector<std::int32_t>& LaterPlacementTypes();
// The placement types of the items: the distractions (5, 6, 9, 60) and the armor suit
// (52).
const std::vector<std::int32_t>& ItemPlacementTypes();

// The clip files of the three kinds of retiree under Meshes ("WaddlerWalk.meb", ...,
// the Wheeler without rotate clips), the walking clip of each first; and the hat and
// straw meshes they wear.
const std::vector<std::string>& RetireeClipFiles();
inline constexpr const char* kSombreroMeshFile = "sombrero.meb";
inline constexpr const char* kStrawMeshFile = "straw.meb";
inline constexpr const char* kStrawTextureFile = "straw.png";

// The sample tree's Scripts/Camera.ini: the follow view looks at 10 over the hero's
// feet from 35 over them (and 70 behind them, the camera's own distance).
Ini SampleLevelCameraIni();

// The sample tree's spawn table: one level of two waves, each with retirees through
// both doors and on the spawn points.
SpawnTableFile SampleSpawnTable();

// The sample tree's first level, under <root>/Resources: the name table
// Scripts/LevelObjects.xml, the spawn table Scripts/Spawn.xml, the room
// Levels/Level1/Level.meb (600 by 300 inside, so that it holds each of the main menu's
// eyes, which look at its middle from (+-250, 40, +-100)) with its props, doors, spawn points and end line
// and its
// ".AABBcollision" and ".lighting" companions, the wall and exit-sign textures, the prop
// meshes it places under Levels/Props, the two door meshes, the three kinds of
// retiree with all their clips, the sombrero and the straw under Meshes (the straw's
// texture under Textures) and Scripts/Camera.ini. Makes the folders; false with `error` on the first file
// that cannot be written.
bool WriteSampleLevelTree(const std::filesystem::path& root, std::string& error);

} // namespace tools
