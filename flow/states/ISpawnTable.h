#pragma once

#include <cstdint>

// The levels and waves of the spawn table ("../resources/scripts/Spawn.xml"), as the
// level select lists them. Init reads the table afresh; a table that cannot be read
// has no levels.
class ISpawnTable {
public:
  virtual void Init() = 0;
  virtual std::uint32_t LevelCount() const = 0;
  // 0 for a level past the table.
  virtual std::uint32_t WaveCount(std::uint32_t level) const = 0;

protected:
  ~ISpawnTable() = default;
};
