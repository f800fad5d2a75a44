#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The spawn table: levels of waves of retirees, each with the door it walks in by (an
// entrance of 0 or more) or the spawn point it stands on from the start (-k for point
// k, counted from 1).
struct SpawnEntry {
  // 1 Waddler, 2 Walker, 3 Wheeler.
  std::int32_t type = 0;
  std::int32_t entrance = 0;
};

struct SpawnWave {
  float time = 0.0f;
  // How many must be saved.
  std::int32_t min = 0;
  std::vector<SpawnEntry> entries;
};

using SpawnLevelRecord = std::vector<SpawnWave>;

// The same levels and waves twice: the door retirees in one, the spawn-point retirees
// in the other, each in file order.
struct SpawnTable {
  std::vector<SpawnLevelRecord> doors;
  std::vector<SpawnLevelRecord> spawnPoints;
};

inline constexpr const char* kSpawnTablePath = "../resources/scripts/Spawn.xml";

// The "Level" children of the document's first element, their "Wave" children ("time"
// in seconds, "min"; 0 for what is missing) and the waves' "Retiree" children
// ("entrance", "type"). A retiree of a type other than 1 to 3 is left out. False, with
// an empty table and `error` set, when the text is not well-formed XML.
bool ReadSpawnTable(std::span<const std::uint8_t> bytes, SpawnTable& out, std::string& error);

// The table of the file at `path`: empty when the file is missing or unreadable (noted
// once on standard error), and after an "Error" box naming it when it is not
// well-formed.
SpawnTable LoadSpawnTable(std::string_view path);
