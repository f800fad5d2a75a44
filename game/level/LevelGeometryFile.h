#pragma once

#include "game/level/LevelGeometry.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::int32_t kLevelGeometryVersion = 2;

enum class LevelGeometryRead {
  Read,
  OtherVersion, // a file of another version: passed over without a word
  Damaged,      // ends early, holds a count or length larger than what is left, or
                // names a vertex its mesh does not have
};

// Reads a level geometry file. Unless it was read, `out` is left empty and, for a
// damaged file, `error` says what is wrong.
LevelGeometryRead ReadLevelGeometry(std::span<const std::uint8_t> bytes, LevelGeometry& out,
                                    std::string& error);

// Reads the level geometry file at `path` into `out`. A file that is missing, of
// another version or damaged leaves `out` empty: false, the game going on with an
// empty level after saying why (NoteUnusableFile).
bool LoadLevelGeometryFile(std::string_view path, LevelGeometry& out);
