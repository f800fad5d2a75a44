#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// "Spawn.xml" as written: levels of waves of retirees.
struct SpawnTableFile {
  struct Retiree {
    // 0 or more: a door; -k: spawn point k.
    std::int32_t entrance = 0;
    std::int32_t type = 1;
  };
  struct Wave {
    float time = 60.0f;
    std::int32_t min = 0;
    std::vector<Retiree> retirees;
  };
  std::vector<std::vector<Wave>> levels;
};

// An XML declaration, then a root element holding a "Level" element per level, each a
// "Wave" element per wave (attributes "time" and "min"), each a "Retiree" element per
// retiree (attributes "entrance" and "type").
std::string WriteSpawnTable(const SpawnTableFile& table, const std::string& rootName = "Spawns");

} // namespace tools
