#pragma once

#include "flow/states/ISpawnTable.h"

// The level select's view of the spawn manager: its Init reads the spawn table afresh
// (and sets no level), its counts are the manager's.
class CSpawnManagerTable final : public ISpawnTable {
public:
  void Init() override;
  std::uint32_t LevelCount() const override;
  std::uint32_t WaveCount(std::uint32_t level) const override;
};
