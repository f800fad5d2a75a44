#pragma once

#include "game/level/LevelMesh.h"

#include <cstdint>

class CVideoManager;

inline constexpr const char* kLevelFolder = "../resources/Levels/";

// The drawable mesh of one mesh of the level geometry file, made in memory: named
// "wall", not read from a file (so the table's loads and releases leave it alone), its
// vertices (normals as stored) and indices copied into managed buffers. Its texture
// comes from the level folder by the last part of the mesh's first texture name, with
// the textured effect; without a texture name it has none and the plain effect. A mesh
// without vertices or triangles has nothing to draw and no buffers. A wall mesh of an
// earlier level that nothing uses any more (its decal is gone) is made again in place
// instead of a new one being appended.
//
// The mesh's index in the video manager's table; -1 when the device is missing ("D3D
// Device is NULL") or a buffer cannot be made (the device's error), since such a mesh
// must not be drawn: nothing is appended then (a mesh made again in place is left
// without buffers and uses).
std::int32_t MakeLevelWallMesh(CVideoManager& video, const LevelMesh& mesh);
