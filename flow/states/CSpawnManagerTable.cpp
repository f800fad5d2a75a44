/*
 * Forwards the level select's calls to the one spawn manager, converting the number types between
 * them.
 */
#include "flow/states/CSpawnManagerTable.h"

#include "game/spawn/CSpawnManager.h"

#include <limits>

void CSpawnManagerTable::Init() {
  CSpawnManager::GetInstance().Init();
}

std::uint32_t CSpawnManagerTable::LevelCount() const {
  return static_cast<std::uint32_t>(CSpawnManager::GetInstance().LevelCount());
}

std::uint32_t CSpawnManagerTable::WaveCount(std::uint32_t level) const {
  // A level above 2147483647 does not fit the manager's signed parameter, so it counts as having
  // no waves.
  if (level > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return 0;
  }
  return static_cast<std::uint32_t>(CSpawnManager::GetInstance().WaveCount(static_cast<std::int32_t>(level)));
}
