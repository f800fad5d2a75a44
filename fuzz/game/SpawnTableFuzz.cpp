#include "fuzz/game/GuardedXmlParse.h"
#include "game/spawn/SpawnTable.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Reads a spawn table. A refused one is empty with a reason; an accepted one has the
// same levels and waves in both halves, only retirees of the three kinds, each door
// entry in the door half and each spawn-point entry in the other, and no more levels,
// waves and retirees than the text has elements. The text handed to TinyXML is also
// parsed before a guard page (GuardedXmlParse.h).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quill::fuzz::ParseXmlTableTextGuarded(std::span<const std::uint8_t>(data, size));
  SpawnTable table;
  std::string error;
  if (!ReadSpawnTable(std::span<const std::uint8_t>(data, size), table, error)) {
    if (!table.doors.empty() || !table.spawnPoints.empty() || error.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  if (table.doors.size() != table.spawnPoints.size()) {
    __builtin_trap();
  }
  std::size_t elements = table.doors.size();
  for (std::size_t level = 0; level < table.doors.size(); ++level) {
    if (table.doors[level].size() != table.spawnPoints[level].size()) {
      __builtin_trap();
    }
    for (std::size_t wave = 0; wave < table.doors[level].size(); ++wave) {
      const SpawnWave& doors = table.doors[level][wave];
      const SpawnWave& points = table.spawnPoints[level][wave];
      if (doors.min != points.min || !(doors.time == points.time || doors.time != doors.time)) {
        __builtin_trap();
      }
      elements += 1 + doors.entries.size() + points.entries.size();
      for (const SpawnEntry& entry : doors.entries) {
        if (entry.type < 1 || entry.type > 3 || entry.entrance < 0) {
          __builtin_trap();
        }
      }
      for (const SpawnEntry& entry : points.entries) {
        if (entry.type < 1 || entry.type > 3 || entry.entrance >= 0) {
          __builtin_trap();
        }
      }
    }
  }
  if (elements > size) {
    __builtin_trap();
  }
  return 0;
}
