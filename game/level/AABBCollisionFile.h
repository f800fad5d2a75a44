#pragma once

#include "engine/base/CPoolAllocator.h"
#include "game/level/CollisionBox.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class CLevelCollision;

// Reads the boxes of a collision-box file (a signed 32-bit count, then each box's
// minimum and maximum corner as three floats) into `out`, which is emptied first. A
// file that holds fewer boxes than its count says keeps the whole boxes it has; a
// negative count means none. A box whose minimum lies above its maximum on an axis is
// taken as the box between its two corners, and counted in `turned` when given. A box
// with a corner that is not a finite number, or that lies at the greatest float, is left
// out, and counted in `unbounded` when given. True when the file held every box its count promised.
bool ReadAABBCollision(std::span<const std::uint8_t> bytes, PoolVector<CollisionBox>& out,
                       std::size_t* turned = nullptr, std::size_t* unbounded = nullptr);

// Replaces the collision boxes by those of the file at `path` (none when it is missing
// or unreadable, which is noted) and builds the quadtree over them across the extent of
// the mesh boxes. A file that holds fewer boxes than its count says, or a negative
// count, keeps the whole boxes it has and is said to be damaged (NoteUnusableFile); boxes
// turned about or left out for corners that are not finite numbers are said too.
void LoadAABBCollision(CLevelCollision& collision, std::string_view path);
