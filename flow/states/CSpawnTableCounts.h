#pragma once

#include "flow/states/ISpawnTable.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The number of levels in the spawn table and of waves in each, read from the table's
// "Level" elements under its root and their "Wave" elements; nothing else of the file
// is looked at. It stands in for the spawn manager until the gameplay's own reads the
// table.
class CSpawnTableCounts final : public ISpawnTable {
public:
  static constexpr char kSpawnTable[] = "../resources/scripts/Spawn.xml";

  void Init() override;
  std::uint32_t LevelCount() const override { return static_cast<std::uint32_t>(waves_.size()); }
  std::uint32_t WaveCount(std::uint32_t level) const override {
    return level < waves_.size() ? waves_[level] : 0;
  }

  // The counts of a table's text; none when it is not XML or has no element.
  static std::vector<std::uint32_t> Count(std::string_view xml);

private:
  std::vector<std::uint32_t> waves_;
};
